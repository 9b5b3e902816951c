#pragma once
// The agent's asynchronous runtime: a fixed set of worker threads running
// short tasks (task commands, follow-ups, blocking work) in the order they
// were spawned. Long-lived loops get threads of their own instead.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace base {

class TaskPool {
  public:
    explicit TaskPool(std::size_t workers);
    // Finishes the tasks already queued, then joins the workers.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Queues the task; false once the pool is stopping. A task that throws
    // ends only itself.
    bool spawn(std::function<void()> task);

    // Blocks until every task spawned so far has finished.
    void wait_idle();

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Why run_and_wait() has no value for its caller.
enum class TaskFailure {
    Refused,   // the pool is stopping and took no new task
    Threw,     // the task ended with an exception
    TimedOut,  // no value within the limit
};

// Runs `task` on `pool` and waits for its value, at most `limit` when there
// is one. Every call answers: a task that throws or a pool that refuses it
// is a failure, never a caller left waiting for a value that will not come.
// A caller the limit sends away is told TimedOut; the task, when it has not
// begun by then, is not run at all, and one already running finishes, its
// value dropped. The task owns copies of everything it reads, since its
// caller may be gone by the time it runs.
template <class Task, class T = std::invoke_result_t<const Task&>>
[[nodiscard]] std::expected<T, TaskFailure> run_and_wait(
    TaskPool& pool, Task task, std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::expected<T, TaskFailure>> value;
        bool abandoned = false;
    };
    auto outcome = std::make_shared<Outcome>();
    const bool queued = pool.spawn([outcome, task = std::move(task)] {
        {
            const std::lock_guard lock(outcome->mutex);
            if (outcome->abandoned) return;
        }
        auto value = [&task]() -> std::expected<T, TaskFailure> {
            try {
                return task();
            } catch (...) {
                // Whatever it threw, its caller is told and goes on; the
                // pool would only print it and leave the caller waiting.
                return std::unexpected(TaskFailure::Threw);
            }
        }();
        {
            const std::lock_guard lock(outcome->mutex);
            outcome->value.emplace(std::move(value));
        }
        outcome->done.notify_all();
    });
    if (!queued) return std::unexpected(TaskFailure::Refused);
    std::unique_lock lock(outcome->mutex);
    const auto answered = [&outcome] { return outcome->value.has_value(); };
    if (!limit) {
        outcome->done.wait(lock, answered);
    } else if (!outcome->done.wait_for(lock, *limit, answered)) {
        outcome->abandoned = true;
        return std::unexpected(TaskFailure::TimedOut);
    }
    return std::move(*outcome->value);
}

}  // namespace base
