// Running a task on the runtime and waiting for its value: every call
// answers, with the value or with why there is none, and a task whose caller
// stopped waiting before it began is never run.
#include "base/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using base::TaskFailure;
using Answer = std::expected<int, TaskFailure>;

// Far above what any case here takes: a call that would wait for ever fails
// the test once it has passed, instead of hanging it.
constexpr auto kBound = 10s;

// The call's answer, or none when it is not back within kBound. The call
// runs on a thread of its own, which is left behind when it hangs.
std::optional<Answer> answer_within_bound(std::function<Answer()> call) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    std::thread([promise, call = std::move(call)] { promise->set_value(call()); }).detach();
    if (future.wait_for(kBound) != std::future_status::ready) return std::nullopt;
    return future.get();
}

// Holds a pool's worker until released, at the latest when it goes, so that
// what is queued behind it waits for the test.
class HeldWorker {
  public:
    explicit HeldWorker(base::TaskPool& pool) {
        EXPECT_TRUE(pool.spawn([gate = gate_] { gate.wait(); }));
    }
    ~HeldWorker() { release(); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    void release() {
        if (released_) return;
        released_ = true;
        release_.set_value();
    }

  private:
    std::promise<void> release_;
    std::shared_future<void> gate_ = release_.get_future().share();
    bool released_ = false;
};

struct Case {
    std::string name;
    std::function<int()> task;
    std::optional<std::chrono::milliseconds> limit;
    Answer expected;
};

TEST(RunAndWait, AnswersTheTasksValueOrThatItThrewAtOnce) {
    // A limit no case may reach: a task that throws must not leave its
    // caller waiting until it is over.
    constexpr std::chrono::milliseconds kLongLimit = 1h;
    const Case cases[] = {
        {"a value", [] { return 7; }, std::nullopt, 7},
        {"a value within a limit", [] { return 7; }, kLongLimit, 7},
        {"a task that throws", []() -> int { throw std::runtime_error("no name"); }, std::nullopt,
         std::unexpected(TaskFailure::Threw)},
        {"a task that throws what is no std::exception", []() -> int { throw 7; }, std::nullopt,
         std::unexpected(TaskFailure::Threw)},
        {"a task that throws under a limit", []() -> int { throw std::runtime_error("no name"); },
         kLongLimit, std::unexpected(TaskFailure::Threw)},
    };
    // One worker for every case: a task that threw leaves it serving the
    // next one.
    base::TaskPool pool(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer =
            answer_within_bound([&pool, &c] { return base::run_and_wait(pool, c.task, c.limit); });
        ASSERT_TRUE(answer.has_value()) << "the caller was left waiting";
        EXPECT_EQ(*answer, c.expected);
    }
}

TEST(RunAndWait, APoolThatIsStoppingAnswersRefused) {
    auto pool = std::make_unique<base::TaskPool>(1);
    base::TaskPool* const stopping = pool.get();
    auto answer = std::make_shared<std::promise<Answer>>();
    auto answered = answer->get_future();
    // A task still running while the pool stops asks it for more, as work
    // does while the agent quits: spawn() says once the pool's destructor
    // has begun, and the call that follows must answer rather than wait.
    ASSERT_TRUE(pool->spawn([stopping, answer] {
        while (stopping->spawn([] {})) std::this_thread::yield();
        answer->set_value(base::run_and_wait(*stopping, [] { return 7; }));
    }));
    std::thread destroyer([pool = std::move(pool)]() mutable { pool.reset(); });
    const bool back = answered.wait_for(kBound) == std::future_status::ready;
    // The destructor waits for that task: it can only be joined once the
    // call is back.
    if (back) {
        destroyer.join();
    } else {
        destroyer.detach();
    }
    ASSERT_TRUE(back) << "the caller was left waiting on a stopping pool";
    EXPECT_EQ(answered.get(), Answer(std::unexpected(TaskFailure::Refused)));
}

TEST(RunAndWait, ATaskNotBegunWhenItsCallerStopsWaitingIsNeverRun) {
    base::TaskPool pool(1);
    HeldWorker held(pool);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    const Answer answer = base::run_and_wait(
        pool,
        [ran] {
            *ran = true;
            return 7;
        },
        1ms);
    EXPECT_EQ(answer, Answer(std::unexpected(TaskFailure::TimedOut)));

    // The task's turn comes once the worker is free, and must pass.
    held.release();
    pool.wait_idle();
    EXPECT_FALSE(*ran) << "the task ran after its caller had stopped waiting";
}

}  // namespace
