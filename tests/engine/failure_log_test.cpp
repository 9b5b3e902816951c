// The failure log: its lines, its rotation, and how a failed append or a
// poisoned state lock is reported.
#include "engine/failure_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "store/open.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

std::optional<std::string> regular_file_content(const fs::path& p) {
    if (!fs::is_regular_file(p)) return std::nullopt;
    return support::read_text(p);
}

// 2026-12-19T04:13:13.25Z
base::DateTime moment() {
    return sys_days{year{2026} / December / 19} + hours{4} + minutes{13} + seconds{13} +
           milliseconds{250};
}

const std::string kStamp = "2026-12-19T04:13:13.25Z";

// A log folder that does not exist yet, and an engine on an in-memory store.
struct LogFixture {
    support::TempDir dir;
    fs::path log_dir = dir / "state" / "app.quenmarlo.agent";
    engine::Engine engine{*store::open_memory_store(), std::nullopt};

    [[nodiscard]] fs::path log() const { return log_dir / "agent.log"; }
    [[nodiscard]] fs::path older() const { return log_dir / "agent.log.1"; }

    std::optional<std::string> last_problem() {
        auto state = engine.state.lock();
        EXPECT_TRUE(state);
        return (*state)->last_problem;
    }
    void set_last_problem(std::string text) { (*engine.state.lock())->last_problem = text; }

    // Poisons the state lock the way a failing holder does, and answers the
    // state itself so that the test can still look at it.
    engine::EngineState* poison_state() {
        engine::EngineState* raw = nullptr;
        try {
            auto state = engine.state.lock();
            raw = &**state;
            throw std::runtime_error("holder failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(engine.state.is_poisoned());
        return raw;
    }
};

TEST(EventLogLine, IsTheTimeABlankTheTextAndALineFeed) {
    const base::DateTime whole =
        sys_days{year{2026} / December / 19} + hours{4} + minutes{13} + seconds{13};
    const std::vector<std::pair<base::DateTime, std::string>> cases{
        {moment(), "2026-12-19T04:13:13.25Z state_set_aside\n"},
        {whole, "2026-12-19T04:13:13Z state_set_aside\n"},
        {whole + microseconds{1}, "2026-12-19T04:13:13.000001Z state_set_aside\n"},
    };
    for (const auto& [at, line] : cases) {
        LogFixture f;
        ASSERT_TRUE(engine::append_event_log(f.log_dir, "state_set_aside", at));
        EXPECT_EQ(support::read_text(f.log()), line);
    }
}

TEST(EventLogLine, TheFirstReportCreatesTheFolderAndTheFileAndLaterOnesAppend) {
    LogFixture f;
    ASSERT_FALSE(fs::exists(f.log_dir.parent_path()));
    EXPECT_TRUE(engine::report_failure(f.log_dir, f.engine, "state_set_aside", moment()));
    EXPECT_TRUE(engine::report_failure(f.log_dir, f.engine, "window_open_failed", moment()));
    EXPECT_EQ(support::read_text(f.log()),
              kStamp + " state_set_aside\n" + kStamp + " window_open_failed\n");
    EXPECT_FALSE(fs::exists(f.older()));
    // A written report is no problem.
    EXPECT_EQ(f.last_problem(), std::nullopt);
}

TEST(EventLogRotation, ALogAtTheLimitBecomesTheOlderGenerationBeforeTheNextLine) {
    struct Case {
        std::uintmax_t size;
        bool rotates;
    };
    const std::string line = kStamp + " old_activity_not_deleted\n";
    for (const auto& [size, rotates] :
         std::vector<Case>{{65'535, false}, {65'536, true}, {65'600, true}}) {
        SCOPED_TRACE(size);
        LogFixture f;
        const std::string existing(size, 'x');
        support::write_text(f.log(), existing);
        support::write_text(f.older(), "older generation\n");

        ASSERT_TRUE(engine::append_event_log(f.log_dir, "old_activity_not_deleted", moment()));
        if (rotates) {
            EXPECT_EQ(support::read_text(f.older()), existing);
            EXPECT_EQ(support::read_text(f.log()), line);
        } else {
            EXPECT_EQ(support::read_text(f.older()), "older generation\n");
            EXPECT_EQ(support::read_text(f.log()), existing + line);
        }
    }
}

TEST(EventLogFailure, DescriptionsOfTheErrorKinds) {
    const std::vector<std::pair<std::error_code, std::string>> cases{
        {{ENOENT, std::system_category()}, "entity not found"},
        {std::make_error_code(std::errc::no_such_file_or_directory), "entity not found"},
        {{EACCES, std::system_category()}, "permission denied"},
        {{EPERM, std::system_category()}, "permission denied"},
        {{ENOSPC, std::system_category()}, "no storage space"},
        {{EROFS, std::system_category()}, "read-only filesystem or storage medium"},
        {{EEXIST, std::system_category()}, "entity already exists"},
        {{ENOTDIR, std::system_category()}, "not a directory"},
        {{EISDIR, std::system_category()}, "is a directory"},
        {{EINVAL, std::system_category()}, "invalid input parameter"},
        {{EIO, std::system_category()}, "other error"},
        {std::make_error_code(std::future_errc::broken_promise), "other error"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(engine::io_error_description(error), text) << error.message();
    }
}

TEST(EventLogFailure, AFailedAppendWritesNothingAndBecomesTheLastProblem) {
    struct Case {
        const char* name;
        // Prepares the temp folder and answers the log folder to use.
        std::function<fs::path(const fs::path&)> prepare;
        base::DateTime at;
        std::string description;
    };
    const std::vector<Case> cases{
        {"log folder under a regular file",
         [](const fs::path& dir) {
             support::write_text(dir / "file", "x");
             return dir / "file" / "logs";
         },
         moment(), "not a directory"},
        {"agent.log is a folder",
         [](const fs::path& dir) {
             fs::create_directories(dir / "logs" / "agent.log");
             return dir / "logs";
         },
         moment(), "is a directory"},
        {"agent.log is a full device",
         [](const fs::path& dir) {
             fs::create_directories(dir / "logs");
             fs::create_symlink("/dev/full", dir / "logs" / "agent.log");
             return dir / "logs";
         },
         moment(), "no storage space"},
        {"rotation onto a folder",
         [](const fs::path& dir) {
             support::write_text(dir / "logs" / "agent.log", std::string(65'536, 'x'));
             support::write_text(dir / "logs" / "agent.log.1" / "kept", "kept");
             return dir / "logs";
         },
         moment(), "is a directory"},
        {"time past the year 9999",
         [](const fs::path& dir) {
             support::write_text(dir / "logs" / "agent.log", "earlier\n");
             return dir / "logs";
         },
         sys_days{year{10000} / January / 1}, "invalid input parameter"},
    };
    ASSERT_TRUE(fs::exists("/dev/full"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f;
        f.set_last_problem("an older problem");
        const fs::path log_dir = c.prepare(f.dir.path());
        const auto before = regular_file_content(log_dir / "agent.log");

        auto appended = engine::append_event_log(log_dir, "popover_show_failed", c.at);
        ASSERT_FALSE(appended);
        EXPECT_EQ(engine::io_error_description(appended.error()), c.description);

        EXPECT_TRUE(engine::report_failure(log_dir, f.engine, "popover_show_failed", c.at));
        EXPECT_EQ(f.last_problem(), "event log failed: " + c.description);
        EXPECT_EQ(regular_file_content(log_dir / "agent.log"), before);
    }
}

TEST(LastProblem, RecordingReplacesTheText) {
    LogFixture f;
    EXPECT_TRUE(engine::record_problem(f.engine, "first"));
    EXPECT_TRUE(engine::record_problem(f.engine, "second"));
    EXPECT_EQ(f.last_problem(), "second");
}

TEST(LastProblem, APoisonedStateLockDropsTheTextAndAsksTheCallerToSayItIsPoisoned) {
    LogFixture f;
    f.set_last_problem("before");
    support::write_text(f.dir / "file", "x");
    const fs::path unusable = f.dir / "file" / "logs";
    engine::EngineState* state = f.poison_state();

    EXPECT_FALSE(engine::record_problem(f.engine, "lost"));
    EXPECT_FALSE(engine::report_failure(unusable, f.engine, "popover_hide_failed", moment()));
    EXPECT_EQ(state->last_problem, "before");

    // Writing the log needs no state: a working folder still gets the line.
    EXPECT_TRUE(engine::report_failure(f.log_dir, f.engine, "popover_hide_failed", moment()));
    EXPECT_EQ(support::read_text(f.log()), kStamp + " popover_hide_failed\n");
    EXPECT_EQ(state->last_problem, "before");
}

TEST(ActivityNotSaved, IsLoggedOnceForEachTimeTheFlagWasSet) {
    LogFixture f;
    EXPECT_TRUE(engine::log_activity_not_saved(f.log_dir, f.engine, moment()));
    EXPECT_FALSE(fs::exists(f.log_dir));

    f.engine.activity_unsaved = true;
    EXPECT_TRUE(engine::log_activity_not_saved(f.log_dir, f.engine, moment()));
    EXPECT_FALSE(f.engine.activity_unsaved);
    EXPECT_TRUE(engine::log_activity_not_saved(f.log_dir, f.engine, moment()));
    EXPECT_EQ(support::read_text(f.log()), kStamp + " activity_not_saved\n");

    f.engine.activity_unsaved = true;
    EXPECT_TRUE(engine::log_activity_not_saved(f.log_dir, f.engine, moment()));
    EXPECT_EQ(support::read_text(f.log()),
              kStamp + " activity_not_saved\n" + kStamp + " activity_not_saved\n");
}

TEST(ActivityNotSaved, AFailedAppendIsReportedOnceAsTheLastProblem) {
    LogFixture f;
    support::write_text(f.dir / "file", "x");
    const fs::path unusable = f.dir / "file" / "logs";

    f.engine.activity_unsaved = true;
    EXPECT_TRUE(engine::log_activity_not_saved(unusable, f.engine, moment()));
    EXPECT_FALSE(f.engine.activity_unsaved);
    EXPECT_EQ(f.last_problem(), "event log failed: not a directory");

    f.engine.activity_unsaved = true;
    engine::EngineState* state = f.poison_state();
    state->last_problem = "before";
    EXPECT_FALSE(engine::log_activity_not_saved(unusable, f.engine, moment()));
    EXPECT_FALSE(f.engine.activity_unsaved);
    EXPECT_EQ(state->last_problem, "before");
}

// Every append of the round runs at the moment the log is due for rotation.
// The bytes written stay below two generations, so exactly one rotation
// happens and every line must be found once in the two files together; a
// second rotation by a concurrent append would lose the older generation or
// a line.
TEST(EventLogConcurrency, AppendsAtTheRotationPointLoseNoLineAndNoGeneration) {
    constexpr int kRounds = 20;
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 100;
    const std::string filler(65'535, 'f');

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        LogFixture f;
        support::write_text(f.log(), filler + "\n");

        std::latch start(kThreads);
        std::vector<int> failures(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < kLinesPerThread; ++i) {
                    const std::string text =
                        "thread_" + std::to_string(t) + "_line_" + std::to_string(i);
                    if (!engine::append_event_log(f.log_dir, text, moment())) ++failures[t];
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

        std::map<std::string, int> seen;
        for (const fs::path& file : {f.older(), f.log()}) {
            std::istringstream lines(support::read_text(file));
            for (std::string line; std::getline(lines, line);) {
                if (line == filler) {
                    ++seen[line];
                    continue;
                }
                ASSERT_TRUE(line.starts_with(kStamp + " ")) << line;
                ++seen[line.substr(kStamp.size() + 1)];
            }
        }
        std::map<std::string, int> expected{{filler, 1}};
        for (int t = 0; t < kThreads; ++t) {
            for (int i = 0; i < kLinesPerThread; ++i) {
                expected["thread_" + std::to_string(t) + "_line_" + std::to_string(i)] = 1;
            }
        }
        std::vector<std::string> wrong;
        for (const auto& [text, count] : expected) {
            const auto found = seen.find(text);
            if (found == seen.end() || found->second != count) wrong.push_back(text.substr(0, 40));
        }
        EXPECT_EQ(seen.size(), expected.size());
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " lines lost or repeated, first "
                                   << (wrong.empty() ? "" : wrong.front());
        // The older generation is the filler alone: the rotation came first.
        EXPECT_EQ(support::read_text(f.older()), filler + "\n");
    }
}

}  // namespace
