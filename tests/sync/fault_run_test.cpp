// A fault run: the member keeps working while the server fails in every way
// it can (5xx, 429, dropped connections, garbage, answers slower than the
// time-out, a failure in the middle of a round) over many rounds, then
// recovers. At the end every local change is on the server at its latest
// revision, once per row, and nothing local is lost.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>

#include "support/store_fixture.h"
#include "sync/round.h"
#include "sync/wire.h"
#include "sync_fixture.h"

namespace {

using namespace synchro_test;
using namespace std::chrono_literals;
using support::ms_at;

enum class Fault { None, Status503, Busy429, Drop, Garbage, Slow, MidRound };
constexpr const char* kFaultNames[] = {"none",    "503",  "429",      "drop",
                                       "garbage", "slow", "mid-round"};

struct ServerState {
    std::map<std::string, nlohmann::json> entries;  // id -> last accepted body
    std::map<std::string, int> shot_deliveries;     // id -> accepted posts
    std::map<std::string, nlohmann::json> breaks;
    std::map<std::string, nlohmann::json> plans;  // day -> body
    int repeated_puts = 0;
};

class FaultRunTest : public SyncFixture {
  protected:
    FaultRunTest() {
        // A time-out that a loaded sanitizer build's clean round stays well
        // inside, and that the slow answers still pass.
        client = make_client(support::kDeviceId, 1000ms);
        db.exec("INSERT INTO notices (name, state) VALUES ('privacy_notice', '2026-12-14')");
    }

    void new_entry() {
        const int n = next_entry++;
        add_entry(n, ms_at(0, 0) + n * 60'000, ms_at(0, 0) + n * 60'000 + 30'000, 1, 0,
                  'e' + std::to_string(n));
        model[entry_id(n)] = {1, 'e' + std::to_string(n)};
    }
    void edit_entry(int n) {
        auto& [revision, note] = model[entry_id(n)];
        ++revision;
        note += "+";
        db.exec("UPDATE time_entries SET revision = revision + 1, note = '" + note +
                "' WHERE id = '" + entry_id(n) + "'");
    }
    void new_shot(int entry) {
        const int n = next_shot++;
        add_shot(n, entry, ms_at(0, 0) + entry * 60'000 + 10'000 + n);
    }

    // Scripts every path the round may use with the fault of this round.
    void script(Fault fault, const std::string& failing_path) {
        support::ScriptedAnswer answer{.status = 200};
        switch (fault) {
            case Fault::None:
            case Fault::MidRound:
                break;
            case Fault::Status503:
                answer = {.status = 503};
                break;
            case Fault::Busy429:
                answer = {.status = 429};
                break;
            case Fault::Drop:
                answer = {.drop_connection = true};
                break;
            case Fault::Garbage:
                answer = {.status = 502, .body = "<html>\x01 upstream"};
                break;
            case Fault::Slow:
                answer = {.status = 200, .delay = 2500ms};
                break;
        }
        for (const auto& [id, state] : model)
            server.answer("PUT", "/v1/agent/time-entries/" + id, answer);
        server.answer("POST", "/v1/agent/screenshots", answer);
        server.answer("POST", "/v1/agent/rejected-entries", answer);
        server.answer("PUT", "/v1/agent/day-plan", answer);
        for (int b = 1; b <= 2; ++b)
            server.answer("PUT", "/v1/agent/breaks/" + break_id(b), answer);
        if (fault == Fault::MidRound) server.answer("PUT", failing_path, {.status = 500});
    }

    // What the server took in from this round's requests.
    void apply(Fault fault, const std::string& failing_path) {
        const bool applied =
            fault == Fault::None || fault == Fault::Slow || fault == Fault::MidRound;
        for (const auto& request : server.requests()) {
            ++requests_sent;
            if (!applied || (fault == Fault::MidRound && request.path == failing_path)) continue;
            const std::string& path = request.path;
            if (path.starts_with("/v1/agent/time-entries/")) {
                const std::string id = path.substr(std::string("/v1/agent/time-entries/").size());
                auto body = nlohmann::json::parse(request.body);
                if (server_state.entries.contains(id) && server_state.entries[id] == body) {
                    ++server_state.repeated_puts;
                }
                server_state.entries[id] = body;
            } else if (path == "/v1/agent/screenshots") {
                for (const auto& part : request.parts) {
                    if (part.name == "metadata") {
                        ++server_state.shot_deliveries[nlohmann::json::parse(part.content)["id"]];
                    }
                }
            } else if (path.starts_with("/v1/agent/breaks/")) {
                server_state.breaks[path] = nlohmann::json::parse(request.body);
            } else if (path == "/v1/agent/day-plan") {
                auto body = nlohmann::json::parse(request.body);
                server_state.plans[body["day"]] = body;
            }
        }
        server.clear_requests();
    }

    int next_entry = 1;
    int next_shot = 1;
    std::map<std::string, std::pair<std::int64_t, std::string>> model;  // id -> revision, note
    ServerState server_state;
    int requests_sent = 0;
};

TEST_F(FaultRunTest, EveryLocalChangeReachesTheServerOnceAtItsLatestRevision) {
    std::mt19937 random(20261218);
    for (int i = 0; i < 20; ++i) new_entry();
    for (int i = 1; i <= 10; ++i) new_shot(i);
    db.exec(
        "INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, synced_revision) "
        "VALUES "
        "('" +
        break_id(1) + "', 'meal', " + std::to_string(ms_at(12, 0)) + ", " +
        std::to_string(ms_at(12, 30)) + ", NULL, 1, 0), ('" + break_id(2) + "', 'personal', " +
        std::to_string(ms_at(15, 0)) + ", " + std::to_string(ms_at(15, 10)) + ", NULL, 1, 0)");
    db.exec(
        "INSERT INTO day_plans (day, offset_minutes, blocks, revision, synced_revision) VALUES "
        "('2026-12-18', 60, '[]', 1, 0)");

    std::map<Fault, int> faults;
    int rounds = 0;
    int edits = 0;
    const int fault_rounds = 48;
    std::map<synchro::RoundResult::Kind, int> results;
    for (; rounds < fault_rounds + 40; ++rounds) {
        // The member works on: edits, new entries, new screenshots, a break
        // that ends.
        const int live = next_entry - 1;
        for (int e = 0; e < 2; ++e, ++edits) edit_entry(1 + static_cast<int>(random() % live));
        if (rounds % 3 == 0) new_entry();
        if (rounds % 2 == 0) new_shot(1 + static_cast<int>(random() % (next_entry - 1)));
        if (rounds == 10) {
            db.exec("UPDATE breaks SET ended_at = " + std::to_string(ms_at(12, 25)) +
                    ", revision = revision + 1 WHERE id = '" + break_id(1) + "'");
        }

        const Fault fault =
            rounds < fault_rounds ? static_cast<Fault>(1 + rounds % 6) : Fault::None;
        const std::string failing =
            "/v1/agent/time-entries/" + entry_id(1 + static_cast<int>(random() % live));
        if (fault != Fault::None) ++faults[fault];
        script(fault, failing);
        auto report = round();
        ASSERT_TRUE(report.answer) << report.answer.error().user_text();
        ++results[report.answer->kind];
        apply(fault, failing);
        if (fault == Fault::None && rounds >= fault_rounds + 2) {
            // Recovered: stop once a clean round leaves nothing waiting.
            if (count("SELECT COUNT(*) FROM time_entries WHERE revision > synced_revision") == 0 &&
                count("SELECT COUNT(*) FROM screenshot_outbox") == 0) {
                ++rounds;
                break;
            }
        }
    }

    // Nothing local is lost: every entry as the member left it, acknowledged.
    ASSERT_EQ(count("SELECT COUNT(*) FROM time_entries"), static_cast<std::int64_t>(model.size()));
    for (const auto& [id, state] : model) {
        EXPECT_EQ(count("SELECT revision FROM time_entries WHERE id = '" + id + "'"), state.first)
            << id;
        EXPECT_EQ(count("SELECT synced_revision FROM time_entries WHERE id = '" + id + "'"),
                  state.first)
            << id;
        EXPECT_EQ(db.query_text("SELECT note FROM time_entries WHERE id = '" + id + "'"),
                  state.second);
    }
    // On the server: each entry once, at its latest revision and content.
    ASSERT_EQ(server_state.entries.size(), model.size());
    for (const auto& [id, state] : model) {
        const auto& body = server_state.entries.at(id);
        EXPECT_EQ(body["revision"], state.first) << id;
        EXPECT_EQ(body["note"], state.second) << id;
    }
    // Every screenshot on the server and among the sent ones.
    EXPECT_EQ(count("SELECT COUNT(*) FROM screenshot_outbox"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sent_screenshots"), next_shot - 1);
    EXPECT_EQ(server_state.shot_deliveries.size(), static_cast<std::size_t>(next_shot - 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM breaks WHERE synced_revision < revision"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM day_plans WHERE synced_revision < revision"), 0);
    EXPECT_EQ(server_state.breaks.at("/v1/agent/breaks/" + break_id(1))["ended_at"],
              "2026-12-18T12:25:00Z");
    EXPECT_EQ(server_state.plans.size(), 1u);

    int shot_repeats = 0;
    for (const auto& [id, deliveries] : server_state.shot_deliveries)
        shot_repeats += deliveries - 1;
    int fault_total = 0;
    std::cout << "[ fault run ] rounds " << rounds << " (with a fault " << fault_rounds
              << "), faults:";
    for (const auto& [fault, n] : faults) {
        std::cout << ' ' << kFaultNames[static_cast<int>(fault)] << '=' << n;
        fault_total += n;
    }
    std::cout << " (total " << fault_total << ")\n"
              << "[ fault run ] rounds ended: completed="
              << results[synchro::RoundResult::Kind::Completed]
              << " api_failure=" << results[synchro::RoundResult::Kind::ApiFailure] << '\n'
              << "[ fault run ] rows: entries " << model.size() << ", edits " << edits
              << ", screenshots " << next_shot - 1 << ", breaks 2, day plans 1; requests sent "
              << requests_sent << "; repeated deliveries the server absorbed: entry PUTs "
              << server_state.repeated_puts << ", screenshots " << shot_repeats << '\n';
}

}  // namespace
