#pragma once
// A real engine on a temp store, the fake organization server, a client of
// the enrolled device that trusts it, and a host that records what the loop
// and the round asked of the application.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "engine/store_access.h"
#include "support/engine_fixture.h"
#include "support/fake_server.h"
#include "sync/loop.h"

namespace synchro_test {

inline constexpr std::string_view kToken = "device-token-7c1d";

// Fixed ids, so that expected bodies can be written out in full: the
// first group names the kind of row, the last one its number.
inline std::string numbered_id(const char* first_group, int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%s-0000-4000-8000-%012d", first_group, n);
    return text;
}
inline std::string entry_id(int n) { return numbered_id("00000000", n); }
inline std::string shot_id(int n) { return numbered_id("11111111", n); }
inline std::string break_id(int n) { return numbered_id("b0000000", n); }
inline std::string discard_id(int n) { return numbered_id("d0000000", n); }

class RecordingHost final : public synchro::SyncHost {
  public:
    explicit RecordingHost(const base::Clock& clock) : clock_(clock) {}

    bool set_connection_state(engine::Connection state) override {
        connection_states.push_back(state);
        const bool back =
            connection != engine::Connection::Online && state == engine::Connection::Online;
        connection = state;
        return back;
    }
    void emit_status_changed() override { ++status_changes; }
    [[nodiscard]] base::DateTime now() const override { return clock_.now(); }
    std::optional<api::ApiClient> current_client() override { return client; }
    bool mark_device_revoked(const domain::EnrollmentAskedFor&) override {
        ++revocations;
        return true;
    }
    void set_problem(std::optional<std::string> text) override {
        problems.push_back(text);
        problem = std::move(text);
    }
    void report_failure(std::string_view code) override { failures.emplace_back(code); }
    void wake_sync() override { ++wakes; }
    std::optional<TotalsRequest> take_totals_request() override {
        TotalsRequest taken = totals;
        totals.refresh_requested = false;
        return taken;
    }
    void request_totals_refresh() override { totals.refresh_requested = true; }
    void record_totals_fetch(const LastFetch& fetch) override { totals.last = fetch; }

    std::optional<api::ApiClient> client;
    engine::Connection connection = engine::Connection::Online;
    std::vector<engine::Connection> connection_states;
    int status_changes = 0;
    int revocations = 0;
    int wakes = 0;
    std::optional<std::string> problem;
    std::vector<std::optional<std::string>> problems;
    std::vector<std::string> failures;
    TotalsRequest totals;

  private:
    const base::Clock& clock_;
};

class SyncFixture : public ::testing::Test {
  protected:
    SyncFixture() : host(db.clock) {
        db.enroll();
        client = make_client();
        host.client = make_client();
    }

    api::ApiClient make_client(std::string device_id = support::kDeviceId,
                               std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
        auto built = api::api_client_with_token(server.origin(), std::move(device_id),
                                                base::SecretBuffer(kToken),
                                                api::HttpSettings{server.ca_pem(), timeout});
        if (!built) throw std::runtime_error("client not built");
        return std::move(*built);
    }

    // A stopped entry of 2026-12-18 from `from` to `to` (milliseconds of the
    // day by support::ms_at), at `revision`, acknowledged up to `synced`.
    void add_entry(int n, std::int64_t from, std::int64_t to, std::int64_t revision = 1,
                   std::int64_t synced = 0, std::optional<std::string> note = std::nullopt,
                   bool running = false) {
        auto guard = engine::store_of(*db.engine).lock();
        auto done = (**guard).execute(
            "INSERT INTO time_entries (id, started_at, ended_at, is_running, note, revision, "
            "synced_revision) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            entry_id(n), from, to, static_cast<std::int64_t>(running), note, revision, synced);
        ASSERT_TRUE(done) << done.error().debug_text();
    }

    void add_shot(int n, int entry, std::int64_t captured, std::int64_t send_after = 0) {
        auto guard = engine::store_of(*db.engine).lock();
        const std::vector<std::uint8_t> image = {0xde, 0xad, static_cast<std::uint8_t>(n)};
        const std::vector<std::uint8_t> thumb = {0xbe, 0xef};
        auto done = (**guard).execute(
            "INSERT INTO screenshot_outbox (id, time_entry_id, captured_at, screen_count, image, "
            "thumbnail, send_after) VALUES (?1, ?2, ?3, 2, ?4, ?5, ?6)",
            shot_id(n), entry_id(entry), captured, image, thumb, send_after);
        ASSERT_TRUE(done) << done.error().debug_text();
    }

    void ok(const std::string& method, const std::string& path, std::string body = "{}") {
        server.answer(method, path,
                      support::ScriptedAnswer{.status = 200, .body = std::move(body)});
    }
    void refuse(const std::string& method, const std::string& path, int status,
                const std::string& code, const std::string& message = "No.") {
        server.answer(
            method, path,
            support::ScriptedAnswer{
                .status = status,
                .body = nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump()});
    }

    synchro::RoundReport round() { return synchro::run_sync_round(*db.engine, client, host); }

    std::int64_t count(const std::string& sql) { return db.query_int(sql); }

    support::FakeServer server;
    support::EngineFixture db;
    RecordingHost host;
    api::ApiClient client = make_placeholder();

  private:
    static api::ApiClient make_placeholder() {
        return *api::build_api_client("https://unused.test");
    }
};

}  // namespace synchro_test
