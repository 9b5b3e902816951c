// The settings refresh, the capture-status report, the connection state and
// revocation, against the fake organization server and a real store.
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>

#include "app/capture_status.h"
#include "app/connection/connection_change.h"
#include "app/connection/revocation.h"
#include "app/enrollment/enroll_device.h"
#include "app/settings/settings_refresh.h"
#include "app/state/api_slot.h"
#include "app/state/totals_window.h"
#include "app/sync/sync_task.h"
#include "base/key_fingerprint.h"
#include "base/random.h"
#include "engine/notices.h"
#include "engine/store_access.h"
#include "engine/timer.h"
#include "store/time_entries.h"
#include "support/server_app_fixture.h"
#include "support/store_fixture.h"
#include "sync/loop.h"

namespace {

namespace fs = std::filesystem;
using engine::Connection;
using nlohmann::json;
using support::ScriptedAnswer;

constexpr std::string_view kToken = "dev-token-7Qx9";
constexpr std::string_view kUnreachable =
    "The server could not be reached. Your time and screenshots stay saved on this computer.";

std::string key_base64(const std::array<std::uint8_t, 32>& key) {
    std::string text(sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), key.data(), key.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::array<std::uint8_t, 32> key_of(std::uint8_t fill) {
    std::array<std::uint8_t, 32> key{};
    key.fill(fill);
    return key;
}

json config_with_key(const std::array<std::uint8_t, 32>& key) {
    return json{{"organization_name", "Quenmarlo Labs"},
                {"member_name", "Ada"},
                {"capture_template", "random_15_min"},
                {"idle_minutes", 12},
                {"public_key", key_base64(key)},
                {"track_app_usage", true},
                {"minimum", {{"mode", "week"}, {"minutes", 2400}, {"workDays", 31}}},
                {"accepted_privacy_notice_version", "2026-12-14"}};
}

// The enrolled key of support::insert_enrollment is 32 bytes of 0x42.
json config_body(std::uint8_t key_fill = 0x42) { return config_with_key(key_of(key_fill)); }

class Background : public support::ServerAppFixture {
  protected:
    Background() : ServerAppFixture(kToken) {}

    void SetUp() override {
        // No test here may reach a real keyring.
        without_keyring();
        unsetenv("WAYLAND_DISPLAY");
        manage_state({.trust_server = true});
        if (HasFatalFailure()) return;
        // A display that answers, whether or not the tests have one.
        state().capture.screen_access = [] { return platform::ScreenAccess::Available; };
        route_commands();
        server.answer("PUT", "/v1/agent/capture-status", ScriptedAnswer{.status = 204});
    }

    void enroll(bool track_app_usage = false) {
        auto db = engine::lock_store(engine());
        support::insert_enrollment(
            **db, {.server_url = server.origin(), .track_app_usage = track_app_usage});
    }

    // An enrolled device with a client, its timer running and a screenshot
    // held for review.
    void enroll_running_with_preview() {
        enroll();
        install_client();
        base::SodiumRandom random;
        ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random));
        auto locked = engine::lock_engine_state(engine());
        (*locked)->pending_preview = engine::PendingPreview{.screenshot_id = "s"};
    }

    // The configuration answers 401 a little later; the state after it.
    engine::EngineState revoke_after_90_seconds() {
        clock.advance(std::chrono::seconds(90));
        server.answer("GET", "/v1/agent/config", ScriptedAnswer{.status = 401});
        app::refresh_agent_config(app);
        return engine_state();
    }

    // A finished, synchronised entry that still carries a usage summary.
    void insert_entry_with_usage() {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE(
            (*db)->execute("INSERT INTO time_entries (id, started_at, ended_at, is_running, "
                           "revision, synced_revision, "
                           "app_usage) VALUES ('11111111-1111-4111-8111-111111111111', 0, 1000, 0, "
                           "1, 1, x'0102')"));
    }

    std::optional<std::string> connection_events() {
        return query_text(
            "SELECT group_concat(code, ',') FROM (SELECT code FROM activity_events WHERE code IN "
            "('online', 'offline', 'server_unavailable') ORDER BY id)");
    }
    engine::EngineState engine_state() {
        auto locked = engine::lock_engine_state(engine());
        return **locked;
    }
    std::string file_bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void expect_stale_answer_changes_nothing(ScriptedAnswer stalled);
    // Enrolls this computer in another organization, through its server's
    // answer to the enrollment request (`answer_new_enrollment` first), and
    // starts the new enrollment's timer.
    void answer_new_enrollment();
    void enroll_anew_and_start();
    // The previous organization's server has answered `path` 401 once the
    // re-enrollment lands, just before the agent acts on that answer:
    // `ask` sends the request and acts on its answer, on a thread of its
    // own. The revocation is of the enrollment that is gone; the new one
    // keeps its timer and its standing.
    void expect_revocation_of_the_replaced_enrollment_only(const std::string& method,
                                                           const std::string& path,
                                                           const std::function<void()>& ask);
    // No copy of the token may be left where others can read it.
    void expect_token_nowhere() {
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(file_bytes(entry.path()).find(kToken), std::string::npos) << entry.path();
            }
        }
        EXPECT_EQ(engine_state().last_problem.value_or("").find(kToken), std::string::npos);
    }
};

TEST_F(Background, WithoutAClientTheRefreshOnlySendsStatusChangedAndTheReportSendsNothing) {
    enroll();
    app::settings_refresh_tick(app);
    EXPECT_EQ(status_changes(), 1);
    EXPECT_TRUE(app::report_capture_status(app, engine()));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Background, ARefreshAppliesTheConfigurationAndReportsTheCaptureStatusOnce) {
    enroll();
    ASSERT_NO_FATAL_FAILURE(insert_entry_with_usage());
    install_client();
    server.answer("GET", "/v1/agent/config",
                  ScriptedAnswer{.status = 200, .body = config_body().dump()});

    app::refresh_agent_config(app);

    EXPECT_EQ(query_text("SELECT capture_template FROM enrollment"), "random_15_min");
    EXPECT_EQ(query_int("SELECT idle_minutes FROM enrollment"), 12);
    EXPECT_EQ(query_int("SELECT track_app_usage FROM enrollment"), 1);
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE app_usage IS NOT NULL"), 1);
    EXPECT_EQ(query_text("SELECT state FROM notices WHERE name = 'privacy_notice'"), "2026-12-14");
    const engine::EngineState after = engine_state();
    EXPECT_FALSE(after.key_changed);
    EXPECT_EQ(after.minimum, (engine::WorkMinimum{engine::WorkMinimum::Mode::Week, 2400, 31}));
    // Online from the start and no connection event before: none recorded.
    EXPECT_EQ(connection_events(), std::nullopt);

    const auto reports = server.requests_to("/v1/agent/capture-status");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].method, "PUT");
    EXPECT_EQ(json::parse(reports[0].body), (json{{"capture_status", "active"}}));
    EXPECT_EQ(reports[0].header("Authorization"), "Bearer " + std::string(kToken));

    // Unchanged status: no second report, until the client is replaced.
    app::refresh_agent_config(app);
    EXPECT_EQ(server.requests_to("/v1/agent/capture-status").size(), 1u);
    install_client();
    EXPECT_TRUE(app::report_capture_status(app, engine()));
    EXPECT_EQ(server.requests_to("/v1/agent/capture-status").size(), 2u);
}

TEST_F(Background, AChangedOrganizationKeyStopsTrackingAndClearsEveryUsageSummary) {
    enroll(/*track_app_usage=*/true);
    ASSERT_NO_FATAL_FAILURE(insert_entry_with_usage());
    install_client();
    server.answer("GET", "/v1/agent/config",
                  ScriptedAnswer{.status = 200, .body = config_body(0x43).dump()});

    app::refresh_agent_config(app);

    EXPECT_TRUE(engine_state().key_changed);
    EXPECT_EQ(query_int("SELECT track_app_usage FROM enrollment"), 0);
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE app_usage IS NOT NULL"), 0);
}

TEST_F(Background, TheSameKeyWrittenWithItsTopBitSetIsNoChangeOfKey) {
    enroll(/*track_app_usage=*/true);
    ASSERT_NO_FATAL_FAILURE(insert_entry_with_usage());
    install_client();
    // X25519 ignores bit 255, so both texts name the enrolled key; a server
    // may write either in any answer.
    auto top_bit_set = key_of(0x42);
    top_bit_set[31] |= 0x80;
    for (const auto& key : {top_bit_set, key_of(0x42), top_bit_set}) {
        server.answer("GET", "/v1/agent/config",
                      ScriptedAnswer{.status = 200, .body = config_with_key(key).dump()});
        app::refresh_agent_config(app);
        EXPECT_FALSE(engine_state().key_changed);
        EXPECT_EQ(query_int("SELECT track_app_usage FROM enrollment"), 1);
        EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE app_usage IS NOT NULL"), 1);
    }
}

TEST_F(Background, OnlyADatedPrivacyNoticeVersionCountsAndAnyOtherTextIsLoggedOnce) {
    enroll();
    install_client();
    struct Case {
        json version;
        bool accepted;
        std::size_t logged;  // lines of the failure code so far
    };
    // "9" and the other texts sort after this build's date as bytes.
    const Case cases[] = {
        {"2026-12-14", true, 0},  {"9", false, 1},           {"9", false, 1},
        {"2027-01-05", true, 1},  {"2026-12-14b", false, 2}, {"2026-12-14b", false, 2},
        {"2027-13-01", false, 3}, {"9", false, 4},           {"2026-12-14", true, 4},
    };
    for (const Case& c : cases) {
        json body = config_body();
        body["accepted_privacy_notice_version"] = c.version;
        server.answer("GET", "/v1/agent/config",
                      ScriptedAnswer{.status = 200, .body = body.dump()});
        app::refresh_agent_config(app);
        auto accepted = engine::privacy_notice_accepted(engine());
        ASSERT_TRUE(accepted);
        EXPECT_EQ(*accepted, c.accepted) << c.version;
        EXPECT_EQ(logged("privacy_notice_version_invalid"), c.logged) << c.version;
    }
}

TEST_F(Background, AnUnreachableServerGoesOfflineOnceAndTheNextSuccessComesBackOnline) {
    enroll();
    install_client();
    server.answer("GET", "/v1/agent/config", ScriptedAnswer{.drop_connection = true});

    app::refresh_agent_config(app);
    app::refresh_agent_config(app);

    EXPECT_EQ(engine_state().connection_state, Connection::Offline);
    EXPECT_EQ(connection_events(), "offline");
    EXPECT_EQ(engine_state().last_problem, std::string(kUnreachable));
    EXPECT_EQ(status_changes(), 1);
    EXPECT_TRUE(server.requests_to("/v1/agent/capture-status").empty());
    state().server.sync_wake->take();

    server.answer("GET", "/v1/agent/config",
                  ScriptedAnswer{.status = 200, .body = config_body().dump()});
    app::refresh_agent_config(app);
    EXPECT_EQ(engine_state().connection_state, Connection::Online);
    EXPECT_EQ(connection_events(), "offline,online");
    EXPECT_TRUE(state().server.sync_wake->take());
    expect_token_nowhere();
}

TEST_F(Background, FailuresSetTheirConnectionStateAndProblemText) {
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        Connection connection;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"busy",
         {.status = 429},
         Connection::ServerUnavailable,
         "The server is busy. Vostrel Halyx will retry shortly."},
        {"server_problem",
         {.status = 502},
         Connection::ServerUnavailable,
         "The server had a problem (502). Vostrel Halyx will retry shortly."},
        {"refused_keeps_the_state",
         {.status = 403, .body = R"({"error":{"code":"c","message":"No."}})"},
         Connection::Online,
         "No."},
        {"unexpected_keeps_the_state",
         {.status = 200, .body = R"({"member_name":"x"})"},
         Connection::Online,
         "The server sent an unexpected response."},
    };
    enroll();
    install_client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::lock_engine_state(engine()).value()->connection_state = Connection::Online;
        server.answer("GET", "/v1/agent/config", c.answer);
        app::refresh_agent_config(app);
        EXPECT_EQ(engine_state().connection_state, c.connection);
        EXPECT_EQ(engine_state().last_problem, c.problem);
        EXPECT_TRUE(server.requests_to("/v1/agent/capture-status").empty());
    }
}

TEST_F(Background, ARevokedDeviceStopsTheTimerDropsThePreviewAndKeepsItsClient) {
    ASSERT_NO_FATAL_FAILURE(enroll_running_with_preview());
    shell::WindowDescription preview;
    preview.label = "preview";
    preview.url = "index.html?view=preview";
    ASSERT_TRUE(shell_.create_window(preview));
    const engine::EngineState after = revoke_after_90_seconds();
    EXPECT_TRUE(after.device_revoked);
    EXPECT_FALSE(after.pending_preview.has_value());
    EXPECT_EQ(after.connection_state, Connection::Online);
    EXPECT_FALSE(shell_.window("preview").has_value());
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE is_running = 1"), 0);
    EXPECT_EQ(query_int("SELECT ended_at FROM time_entries"), base::to_millis(clock.now()));
    EXPECT_GE(status_changes(), 1);
    EXPECT_TRUE(server.requests_to("/v1/agent/capture-status").empty());
    EXPECT_TRUE(app::current_api_client(state().server.api).has_value());
    expect_token_nowhere();
}

TEST_F(Background, ARevokedDeviceIsMarkedRevokedEvenWhenTheTimerCannotBeStopped) {
    ASSERT_NO_FATAL_FAILURE(enroll_running_with_preview());
    {
        // The store refuses every change of an entry, as a full disk would.
        auto db = engine::lock_store(engine());
        ASSERT_TRUE(
            (*db)->execute_batch("CREATE TRIGGER entries_frozen BEFORE UPDATE ON time_entries "
                                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"));
    }
    const engine::EngineState after = revoke_after_90_seconds();
    EXPECT_TRUE(after.device_revoked);
    EXPECT_FALSE(after.pending_preview.has_value());
    EXPECT_EQ(after.last_problem, "local database error: database or disk is full");
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE is_running = 1"), 1);
    EXPECT_FALSE(engine::enrollment_unless_revoked(engine()).value().has_value());
}

TEST_F(Background, AFailedReportKeepsTheLastStatusAndTriesAgainNextTime) {
    enroll();
    install_client();
    server.answer_once("PUT", "/v1/agent/capture-status", ScriptedAnswer{.status = 500});
    EXPECT_TRUE(app::report_capture_status(app, engine()));
    EXPECT_EQ(engine_state().last_problem,
              "The server had a problem (500). Vostrel Halyx will retry shortly.");
    EXPECT_EQ(**state().server.api.last_capture_status.lock(), std::nullopt);
    EXPECT_EQ(engine_state().connection_state, Connection::Online);

    EXPECT_TRUE(app::report_capture_status(app, engine()));
    EXPECT_EQ(**state().server.api.last_capture_status.lock(), engine::CaptureAccess::Active);
    EXPECT_EQ(server.requests_to("/v1/agent/capture-status").size(), 2u);
}

TEST_F(Background, AWaylandSessionWithoutXReportsThatCaptureIsUnsupported) {
    enroll();
    install_client();
    state().capture.screen_access = [] { return platform::screen_capture_access(); };
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    const char* display = getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    EXPECT_FALSE(app::report_capture_status(app, engine()));
    unsetenv("WAYLAND_DISPLAY");
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    const auto reports = server.requests_to("/v1/agent/capture-status");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(json::parse(reports[0].body), (json{{"capture_status", "wayland_unsupported"}}));
    EXPECT_EQ(engine_state().capture_access, engine::CaptureAccess::WaylandUnsupported);
}

TEST_F(Background, ChangingTheSlotAlwaysForgetsTheReportedStatusAndTheTotalsAttempt) {
    const auto mark = [this] {
        **state().server.api.last_capture_status.lock() = engine::CaptureAccess::Active;
        app::record_totals_attempt(state().status.totals_window,
                                   app::TotalsAttempt{.succeeded = true});
    };
    mark();
    app::forget_api_client(state().server.api,
                           state().status.totals_window);  // the slot was already empty
    EXPECT_EQ(**state().server.api.last_capture_status.lock(), std::nullopt);
    EXPECT_FALSE(app::last_totals_fetch_succeeded(state().status.totals_window));

    mark();
    install_client();
    EXPECT_EQ(**state().server.api.last_capture_status.lock(), std::nullopt);
    EXPECT_FALSE(app::last_totals_fetch_succeeded(state().status.totals_window));
    EXPECT_TRUE(app::current_api_client(state().server.api).has_value());

    mark();
    app::forget_api_client(state().server.api, state().status.totals_window);
    EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    EXPECT_EQ(**state().server.api.last_capture_status.lock(), std::nullopt);
}

TEST_F(Background, APoisonedSlotKeepsItsClientAnswersNoneAndStillResets) {
    install_client();
    try {
        auto held = state().server.api.client.lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    **state().server.api.last_capture_status.lock() = engine::CaptureAccess::Active;
    install_client();
    EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    EXPECT_EQ(**state().server.api.last_capture_status.lock(), std::nullopt);
    app::forget_api_client(state().server.api, state().status.totals_window);
    EXPECT_TRUE(state().server.api.client.is_poisoned());
}

// The previous organization's server answers with `stalled` only after this
// computer was enrolled in another organization and its timer started: its
// settings, its key and its verdict on the device belong to an enrollment
// that is gone, and the new one stays as its own server set it up.
constexpr std::string_view kNewDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::array<std::uint8_t, 32> kNewKey = key_of(0x24);

void Background::answer_new_enrollment() {
    server.answer("POST", "/v1/enrollment",
                  ScriptedAnswer{.body = json{{"device_id", kNewDevice},
                                              {"device_token", "new-device-token"},
                                              {"public_key", key_base64(kNewKey)}}
                                             .dump()});
}

void Background::enroll_anew_and_start() {
    const enrollment::TokenKeeper tokens{
        .save = [](std::string_view, const base::SecretBuffer&)
            -> std::expected<void, api::CredentialProblem> { return {}; },
        .remove = [](std::string_view) -> std::expected<void, api::CredentialProblem> {
            return {};
        },
    };
    const auto enrolled = app::enroll_device(
        app, state(), server.origin() + "/join/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z",
        base::key_fingerprint_hex(kNewKey), tokens);
    ASSERT_TRUE(enrolled) << enrolled.error().user_text();
    base::SodiumRandom random;
    ASSERT_TRUE(engine::start_or_resume(engine(), clock.now(), random));
}

void Background::expect_stale_answer_changes_nothing(ScriptedAnswer stalled) {
    json new_config = config_with_key(kNewKey);
    new_config["capture_template"] = "time_only";
    new_config["idle_minutes"] = 9;
    new_config.erase("accepted_privacy_notice_version");
    enroll();
    install_client();
    stalled.delay = std::chrono::minutes(5);
    server.answer_once("GET", "/v1/agent/config", stalled);
    server.answer("GET", "/v1/agent/config", ScriptedAnswer{.body = new_config.dump()});
    answer_new_enrollment();

    auto refresh = std::async(std::launch::async, [this] { app::refresh_agent_config(app); });
    ASSERT_TRUE(server.wait_for_requests("/v1/agent/config", 1, std::chrono::seconds(10)));
    ASSERT_NO_FATAL_FAILURE(enroll_anew_and_start());
    server.end_delays();
    refresh.get();

    EXPECT_EQ(query_text("SELECT device_id FROM enrollment"), kNewDevice);
    EXPECT_EQ(query_text("SELECT capture_template FROM enrollment"), "time_only");
    EXPECT_EQ(query_int("SELECT idle_minutes FROM enrollment"), 9);
    EXPECT_EQ(query_text("SELECT state FROM notices WHERE name = 'privacy_notice'"), "2026-12-14");
    const engine::EngineState after = engine_state();
    EXPECT_FALSE(after.key_changed);
    EXPECT_FALSE(after.device_revoked);
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE is_running = 1"), 1);
}

TEST_F(Background, StaleSettingsOfAReplacedEnrollmentAreNotApplied) {
    json old_config = config_body();
    old_config["accepted_privacy_notice_version"] = "2027-03-01";
    expect_stale_answer_changes_nothing({.body = old_config.dump()});
}

TEST_F(Background, AStaleRevocationOfAReplacedEnrollmentRevokesNothing) {
    expect_stale_answer_changes_nothing({.status = 401});
}

void Background::expect_revocation_of_the_replaced_enrollment_only(
    const std::string& method, const std::string& path, const std::function<void()>& ask) {
    server.answer_once(method, path,
                       ScriptedAnswer{.status = 401, .delay = std::chrono::minutes(5)});
    // The new enrollment reads its own organization's settings.
    server.answer("GET", "/v1/agent/config",
                  ScriptedAnswer{.body = config_with_key(kNewKey).dump()});
    answer_new_enrollment();
    auto asking = std::async(std::launch::async, ask);
    const bool asked = server.wait_for_requests(path, 1, std::chrono::seconds(10));
    // The answer is on its way once the delay ends; the first reading of
    // the time after it is where the agent starts acting on it.
    std::optional<std::string> landed;
    clock.before_next_reading([&] {
        enroll_anew_and_start();
        landed = query_text("SELECT device_id FROM enrollment");
    });
    server.end_delays();
    asking.get();
    ASSERT_TRUE(asked) << "the request never reached the server";
    ASSERT_EQ(landed, kNewDevice) << "the re-enrollment did not land before the answer was applied";

    EXPECT_EQ(query_text("SELECT device_id FROM enrollment"), kNewDevice);
    EXPECT_FALSE(engine_state().device_revoked);
    EXPECT_EQ(query_int("SELECT count(*) FROM time_entries WHERE is_running = 1"), 1);
    EXPECT_TRUE(engine::enrollment_unless_revoked(engine()).value().has_value());
}

TEST_F(Background, ARevocationTheSettingsRefreshGotRevokesNotTheEnrollmentThatReplacedIt) {
    enroll();
    install_client();
    expect_revocation_of_the_replaced_enrollment_only("GET", "/v1/agent/config",
                                                      [this] { app::refresh_agent_config(app); });
}

// The same in the synchronisation loop, for a round's upload (a day plan,
// which does not keep re-enrollment waiting) and for the server totals
// fetched after a round.
class BackgroundSync : public Background {
  protected:
    synchro::SyncOutcome iterate() {
        app::AppSyncHost host(app, state());
        return synchro::run_sync_iteration(engine(), host, clock, sync_lock_, memory_);
    }

    std::mutex sync_lock_;
    synchro::LoopMemory memory_;
};

TEST_F(BackgroundSync, ARevocationARoundGotRevokesNotTheEnrollmentThatReplacedIt) {
    enroll();
    install_client();
    {
        auto db = engine::lock_store(engine());
        ASSERT_TRUE((*db)->execute_batch(
            "INSERT OR REPLACE INTO notices (name, state) VALUES ('privacy_notice', "
            "'2026-12-14');"
            "INSERT INTO day_plans (day, offset_minutes, blocks, revision, synced_revision) "
            "VALUES ('2026-12-18', 60, '[]', 1, 0);"));
    }
    std::optional<synchro::SyncOutcome> outcome;
    expect_revocation_of_the_replaced_enrollment_only("PUT", "/v1/agent/day-plan",
                                                      [&] { outcome = iterate(); });
    // Nothing to wait out: the new enrollment syncs as soon as it is woken.
    EXPECT_EQ(outcome, synchro::SyncOutcome::finished());
}

TEST_F(BackgroundSync, ARevocationTheTotalsFetchGotRevokesNotTheEnrollmentThatReplacedIt) {
    enroll();
    install_client();
    const base::DateTime day = base::truncate_to_millis(clock.now());
    app::request_totals_window(state().status.totals_window, engine::TotalsRange{day, day});
    expect_revocation_of_the_replaced_enrollment_only("GET", "/v1/agent/totals",
                                                      [this] { (void)iterate(); });
}

TEST(SettingsRefreshTiming, RunsEveryPeriodAndCatchesUpOnceAfterAStall) {
    const base::MonoTime start{std::chrono::seconds(1000)};
    const auto period = app::kSettingsRefreshPeriod;
    // A quick tick: one period after it was due.
    EXPECT_EQ(app::next_settings_refresh(start, start + std::chrono::seconds(3)), start + period);
    // A tick that ends just before the next is due keeps the schedule.
    EXPECT_EQ(app::next_settings_refresh(start, start + period - std::chrono::seconds(1)),
              start + period);
    // Three periods late: once at once, not three times.
    const base::MonoTime late = start + 3 * period + std::chrono::seconds(5);
    EXPECT_EQ(app::next_settings_refresh(start, late), late);
    EXPECT_EQ(app::next_settings_refresh(late, late + std::chrono::seconds(1)), late + period);
}

TEST_F(Background, TheSettingsRefreshLoopTicksAtOnceAndStopsOnRequest) {
    app::LoopControl control;
    // Asked to stop before it starts, the loop returns without a tick...
    control.request_stop();
    app::run_settings_refresh(app, control);
    EXPECT_EQ(status_changes(), 0);
    // ...and asked to stop from within its first tick, it ends after it.
    control.stopping = false;
    server.answer("GET", "/v1/agent/config", ScriptedAnswer{.status = 503});
    enroll();
    install_client();
    std::thread loop([&] { app::run_settings_refresh(app, control); });
    while (server.requests_to("/v1/agent/config").empty()) std::this_thread::yield();
    control.request_stop();
    loop.join();
    EXPECT_EQ(server.requests_to("/v1/agent/config").size(), 1u);
    EXPECT_EQ(status_changes(), 2);  // server_unavailable, then the tick's own
}

}  // namespace
