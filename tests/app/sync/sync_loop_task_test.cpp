// The synchronisation loop as the application runs it: on a thread of its
// own, woken through sync_wake, reporting to the application's state.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

#include "app/state/totals_window.h"
#include "app/sync/sync_task.h"
#include "engine/store_access.h"
#include "sync_app_fixture.h"

namespace {

using namespace sync_app_test;
using support::ScriptedAnswer;

constexpr const char* kEntry = "00000000-0000-4000-8000-000000000001";

class SyncLoopTask : public SyncApp {
  protected:
    // Runs the loop on its own thread until `iterations` iterations are done;
    // `each` sees the application right after every iteration.
    std::vector<synchro::SyncOutcome> run_loop(int iterations,
                                               const std::function<void()>& each = {}) {
        std::vector<synchro::SyncOutcome> outcomes;
        std::promise<void> done;
        app::SyncLoopControl control;
        control.after_iteration = [&](const synchro::SyncOutcome& outcome) {
            if (each) each();
            outcomes.push_back(outcome);
            if (static_cast<int>(outcomes.size()) == iterations) {
                control.stopping = true;
                done.set_value();
            } else {
                state().server.sync_wake->notify();
            }
        };
        std::mutex sync_lock;
        std::thread loop([&] { app::run_sync_loop(app, sync_lock, control); });
        state().server.sync_wake->notify();
        done.get_future().wait();
        loop.join();
        return outcomes;
    }

    // One finished entry at `revision`, never synchronised.
    void insert_unsynced_entry(int revision) {
        exec(std::string("INSERT INTO time_entries (id, started_at, ended_at, is_running, "
                         "revision, synced_revision) "
                         "VALUES ('") +
             kEntry + "', 1766041827000, 1766045427000, 0, " + std::to_string(revision) + ", 0)");
    }
};

TEST_F(SyncLoopTask, AWakeRunsARoundAtOnceAndEachIterationEndsWithStatusChanged) {
    install_client();
    insert_unsynced_entry(2);
    server.answer("PUT", std::string("/v1/agent/time-entries/") + kEntry,
                  ScriptedAnswer{.status = 200});
    const auto outcomes = run_loop(2);
    EXPECT_EQ(outcomes, (std::vector<synchro::SyncOutcome>(2, synchro::SyncOutcome::finished())));
    EXPECT_EQ(server.requests().size(), 1u);
    auto guard = engine::store_of(*state().engine).lock();
    EXPECT_EQ(support::query_int(**guard, "SELECT synced_revision FROM time_entries"), 2);
    EXPECT_GE(status_changes(), 2u);
}

TEST_F(SyncLoopTask, TheProblemTextOfAFailedRoundReachesTheEngineAndIsClearedAgain) {
    install_client();
    insert_unsynced_entry(1);
    server.answer_once("PUT", std::string("/v1/agent/time-entries/") + kEntry,
                       ScriptedAnswer{.status = 429});
    server.answer("PUT", std::string("/v1/agent/time-entries/") + kEntry,
                  ScriptedAnswer{.status = 200});
    std::vector<std::optional<std::string>> problems;
    (void)run_loop(2, [&] { problems.push_back((**state().engine->state.lock()).last_problem); });
    EXPECT_EQ(problems,
              (std::vector<std::optional<std::string>>{
                  "The server is busy. Vostrel Halyx will retry shortly.", std::nullopt}));
}

TEST_F(SyncLoopTask, TotalsAskedForByTheFrontEndAreFetchedAndRecordedInTheTotalsWindow) {
    install_client();
    app::request_totals_window(
        state().status.totals_window,
        engine::TotalsRange{base::DateTime{std::chrono::seconds{1'765'756'800}},
                            base::DateTime{std::chrono::seconds{1'764'547'200}}});
    server.answer(
        "GET", "/v1/agent/totals",
        ScriptedAnswer{
            .status = 200,
            .body = R"({"week_seconds":60,"month_seconds":120,"as_of":"2025-12-18T00:00:00Z"})"});
    (void)run_loop(1);
    ASSERT_EQ(server.requests_to("/v1/agent/totals").size(), 1u);
    EXPECT_EQ(server.requests_to("/v1/agent/totals")[0].target,
              "/v1/agent/totals?week_start=2025-12-15T00:00:00Z&month_start=2025-12-01T00:00:00Z");
    EXPECT_TRUE(app::last_totals_fetch_succeeded(state().status.totals_window));
}

TEST_F(SyncLoopTask, WithoutAClientTheLoopOnlyCleansUpAndLeavesTheProblemAlone) {
    (**state().engine->state.lock()).last_problem = "earlier";
    const auto outcomes = run_loop(1);
    EXPECT_EQ(outcomes, (std::vector<synchro::SyncOutcome>{synchro::SyncOutcome::finished()}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ((**state().engine->state.lock()).last_problem, "earlier");
}

}  // namespace
