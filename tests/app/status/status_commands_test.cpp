// The status and totals commands through the real setup hook, dispatcher,
// engine and store, with the recording shell standing in for GTK.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "support/store_fixture.h"

namespace {

using shell::Json;
using support::ms_at;

constexpr std::int64_t kDay = 24 * 3'600'000;
// Monday 2026-12-14 and 2026-12-01, midnight UTC.
const std::int64_t kWeekStart = ms_at(0, 0) - 4 * kDay;
const std::int64_t kMonthStart = ms_at(0, 0) - 17 * kDay;

class StatusCommands : public support::AppFixture {
  protected:
    void start(bool enrolled = true) {
        if (enrolled) {
            enroll();
            if (HasFatalFailure()) return;
        }
        AppFixture::start();
    }

    // Writes to the agent's file as another program would, beside the
    // agent's own open connection.
    void plant(const std::string& sql) {
        auto db = support::raw_connection(data_dir() / "agent.sqlite3");
        auto done = db.execute_batch(sql);
        ASSERT_TRUE(done) << done.error().debug_text();
    }

    long status_events() const {
        const auto emitted = shell_.emitted();
        return std::count_if(emitted.begin(), emitted.end(),
                             [](const auto& e) { return e.event == "status-changed"; });
    }
    Json status() { return ok_value("agent_status", {{"dayStartMs", ms_at(0, 0)}}); }
    Json totals() {
        return ok_value("agent_totals",
                        {{"weekStartMs", kWeekStart}, {"monthStartMs", kMonthStart}});
    }
    app::TotalsWindowRecord totals_record() {
        auto record = app.state()->status.totals_window.record.lock();
        return **record;
    }
};

// The keys in the order the answer writes them: the front end and the
// server contract fix that order.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST_F(StatusCommands, AgentStatusAnswersTheWholeSnapshot) {
    start();
    plant(
        "INSERT INTO time_entries (id, started_at, ended_at, is_running, note, rejected_reason) "
        "VALUES ('00000000-0000-4000-8000-000000000001', " +
        std::to_string(ms_at(8, 0)) + ", " + std::to_string(ms_at(9, 0)) +
        ", 0, 'standup', 'time_entry_edited'), "
        "('00000000-0000-4000-8000-000000000002', " +
        std::to_string(ms_at(9, 0)) + ", " + std::to_string(ms_at(9, 45)) +
        ", 1, NULL, NULL);"
        "INSERT INTO auto_stop VALUES (1, 'sleep', " +
        std::to_string(ms_at(7, 0)) + ", 4);");
    const Json s = status();
    std::vector<std::string> expected_keys{
        "enrolled",        "organizationName", "memberName",      "serverHost",   "fingerprint",
        "captureTemplate", "running",          "startedAtMs",     "note",         "todaySeconds",
        "captureState",    "appUsage",         "lastCaptureAtMs", "pending",      "rejected",
        "deviceRevoked",   "syncProblem",      "connection",      "stateProblem", "update",
        "nameNotice",      "rename",           "autoStop",        "version"};
    EXPECT_EQ(keys_of(s), expected_keys);

    EXPECT_EQ(s["enrolled"], true);
    EXPECT_EQ(s["serverHost"], "127.0.0.1");
    EXPECT_EQ(s["fingerprint"], "f312 b18d 0eed e66c 9793 ca10 648e aa8b");
    EXPECT_EQ(s["running"], true);
    EXPECT_EQ(s["startedAtMs"], ms_at(9, 0));
    EXPECT_EQ(s["note"], nullptr);
    EXPECT_EQ(s["todaySeconds"], 45 * 60);
    EXPECT_EQ(s["captureState"], "active");
    EXPECT_EQ(s["appUsage"], "off");
    EXPECT_EQ(s["lastCaptureAtMs"], nullptr);
    EXPECT_EQ(s["pending"], (Json{{"entries", 1}, {"screenshots", 0}}));
    EXPECT_EQ(s["rejected"], Json::array({Json{{"startedAtMs", ms_at(8, 0)},
                                               {"endedAtMs", ms_at(9, 0)},
                                               {"reason", "edited_in_panel"},
                                               {"note", "standup"}}}));
    EXPECT_EQ(s["connection"], "online");
    EXPECT_EQ(s["stateProblem"], nullptr);
    EXPECT_EQ(s["update"], "none");
    EXPECT_EQ(s["rename"], "none");
    // A sleep stop carries no minutes, whatever the row holds.
    EXPECT_EQ(s["autoStop"],
              (Json{{"reason", "sleep"}, {"atMs", ms_at(7, 0)}, {"idleMinutes", nullptr}}));
    EXPECT_EQ(s["version"], "0.6.8");
}

TEST_F(StatusCommands, DamagedLocalDataFallsBackToMemoryOnce) {
    start();
    const long events_before = status_events();
    plant(
        "INSERT INTO time_entries (id, started_at, ended_at, is_running) VALUES "
        "('00000000-0000-4000-8000-000000000009', 253402300800000, 253402300800000, 0);");
    const Json s = status();
    EXPECT_EQ(s["stateProblem"], "database_unreadable");
    // The in-memory store holds no enrollment.
    EXPECT_EQ(s["enrolled"], false);
    EXPECT_NE(log_text().find(" database_unreadable\n"), std::string::npos) << log_text();
    EXPECT_EQ(status_events(), events_before + 1);

    // The damaged file is no longer read: the next snapshot needs no fall-back.
    EXPECT_EQ(status()["stateProblem"], "database_unreadable");
    EXPECT_EQ(status_events(), events_before + 1);
}

TEST_F(StatusCommands, DayStartOutsideTheDateRangeIsTheEpoch) {
    start(/*enrolled=*/false);
    const Json s = ok_value("agent_status", {{"dayStartMs", INT64_MAX}});
    EXPECT_EQ(s["enrolled"], false);
    EXPECT_EQ(s["captureState"], "off");
    EXPECT_EQ(ok_value("agent_status", {{"dayStartMs", -1}})["todaySeconds"], 0);
}

TEST_F(StatusCommands, MillisecondArgumentsAreCheckedInOrder) {
    start(/*enrolled=*/false);
    struct Case {
        std::string command;
        Json args;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"agent_status", Json::object(),
         "invalid args `dayStartMs` for command `agent_status`: command agent_status missing "
         "required key dayStartMs"},
        {"agent_status",
         {{"dayStartMs", 1.0}},
         "invalid args `dayStartMs` for command `agent_status`: invalid type: floating point "
         "`1.0`, expected i64"},
        {"agent_status",
         {{"dayStartMs", "0"}},
         "invalid args `dayStartMs` for command `agent_status`: invalid type: string \"0\", "
         "expected i64"},
        {"agent_status",
         {{"dayStartMs", nullptr}},
         "invalid args `dayStartMs` for command `agent_status`: invalid type: null, expected i64"},
        {"agent_totals",
         {{"monthStartMs", "x"}},
         "invalid args `weekStartMs` for command `agent_totals`: command agent_totals missing "
         "required key weekStartMs"},
        {"agent_totals",
         {{"weekStartMs", 0}, {"monthStartMs", 1.5}},
         "invalid args `monthStartMs` for command `agent_totals`: invalid type: floating point "
         "`1.5`, expected i64"},
        {"agent_totals",
         {{"weekStartMs", 0}, {"monthStartMs", 18446744073709551615u}},
         "invalid args `monthStartMs` for command `agent_totals`: invalid value: integer "
         "`18446744073709551615`, expected i64"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_value(c.command, c.args), c.expected) << c.args;
    // A refused call records no window.
    EXPECT_EQ(totals_record().requested, std::nullopt);
}

TEST_F(StatusCommands, AgentTotalsRecordsTheWindowAndJoinsTheServerFigure) {
    start();
    plant("INSERT INTO server_totals VALUES (1, " + std::to_string(kWeekStart) + ", " +
          std::to_string(kMonthStart) + ", 36000, 90000, " + std::to_string(ms_at(10, 0)) +
          ", NULL);"
          "INSERT INTO time_entries (id, started_at, ended_at, is_running, revision, "
          "synced_revision) VALUES ('00000000-0000-4000-8000-000000000003', " +
          std::to_string(ms_at(9, 0)) + ", " + std::to_string(ms_at(11, 0)) + ", 0, 1, 1);");

    // Until the synchronisation loop has fetched, the figure is not yet known
    // to cover every computer.
    Json t = totals();
    EXPECT_EQ(keys_of(t), (std::vector<std::string>{"period", "seconds", "source", "asOfMs"}));
    EXPECT_EQ(t, (Json{{"period", "week"},
                       {"seconds", 36000 + 3600},
                       {"source", "offline"},
                       {"asOfMs", ms_at(10, 0)}}));
    const auto requested = totals_record().requested;
    ASSERT_TRUE(requested);
    EXPECT_EQ(base::to_millis(requested->week_start), kWeekStart);
    EXPECT_EQ(base::to_millis(requested->month_start), kMonthStart);
    EXPECT_FALSE(totals_record().refresh_requested);

    app::record_totals_attempt(app.state()->status.totals_window,
                               {clock.monotonic(), *requested, /*succeeded=*/true});
    EXPECT_EQ(totals()["source"], "all_computers");
    app::reset_totals_window(app.state()->status.totals_window);
    EXPECT_EQ(totals()["source"], "offline");
}

TEST_F(StatusCommands, SetTotalsPeriodPersistsAndTellsTheWindows) {
    start(/*enrolled=*/false);
    const auto stored = [&] {
        auto db = support::raw_connection(data_dir() / "agent.sqlite3");
        return support::query_text(db, "SELECT totals_period FROM preferences WHERE id = 1");
    };

    long events = status_events();
    EXPECT_EQ(ok_value("set_totals_period", {{"period", "month"}}), nullptr);
    EXPECT_EQ(stored(), "month");
    EXPECT_EQ(status_events(), ++events);
    EXPECT_EQ(totals()["period"], "month");

    EXPECT_EQ(ok_value("set_totals_period", {{"period", {{"week", nullptr}}}}), nullptr);
    EXPECT_EQ(stored(), "week");
    EXPECT_EQ(status_events(), ++events);

    const std::string prefix = "invalid args `period` for command `set_totals_period`: ";
    EXPECT_EQ(error_value("set_totals_period", {{"period", "Week"}}),
              prefix + "unknown variant `Week`, expected `week` or `month`");
    EXPECT_EQ(error_value("set_totals_period", {{"period", "year"}}),
              prefix + "unknown variant `year`, expected `week` or `month`");
    EXPECT_EQ(error_value("set_totals_period", {{"period", 1}}),
              prefix + "invalid type: integer `1`, expected enum");
    EXPECT_EQ(stored(), "week");
    EXPECT_EQ(status_events(), events);
}

TEST_F(StatusCommands, BeforeSetupTheStateIsNotManaged) {
    dispatch_without_setup();
    for (const std::string name : {"agent_status", "agent_totals", "set_totals_period"}) {
        EXPECT_EQ(error_value(name, Json::object()),
                  "state not managed for field `state` on command `" + name +
                      "`. You must call `.manage()` before using this command");
    }
}

}  // namespace
