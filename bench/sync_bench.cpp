// One synchronisation round that uploads 1,000 changed time entries to the
// fake organization server on loopback, beside curl sending the same 1,000
// PUTs over one connection, and beside the HTTPS client alone sending them
// (the round's store work left out). Prints the times, the ratio, and how
// many TLS connections each side opened (the distinct client ports the
// server saw).
//
//   build/default/bench/sync_bench                  (store on disk, under /tmp)
//   TMPDIR=/dev/shm build/default/bench/sync_bench  (store on tmpfs)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "api/client.h"
#include "net/https_client.h"
#include "store/open.h"
#include "support/fake_server.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"
#include "sync/round.h"
#include "sync/wire.h"

namespace {

constexpr int kEntries = 1000;

std::string entry_id(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

class QuietHooks final : public synchro::RoundHooks {
  public:
    bool set_connection_state(engine::Connection) override { return false; }
    void emit_status_changed() override {}
    void report_failure(std::string_view) override {}
    [[nodiscard]] base::DateTime now() const override {
        return std::chrono::time_point_cast<base::Duration>(std::chrono::system_clock::now());
    }
};

std::size_t connections_seen(const support::FakeServer& server) {
    std::set<int> ports;
    for (const auto& request : server.requests()) ports.insert(request.remote_port);
    return ports.size();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    support::TempDir dir;
    support::FakeServer server;
    for (int n = 1; n <= kEntries; ++n) {
        server.answer("PUT", "/v1/agent/time-entries/" + entry_id(n),
                      support::ScriptedAnswer{.status = 200});
    }

    auto db = store::open_store(dir / "data");
    if (!db) return 1;
    support::insert_enrollment(*db);
    std::string sample_body;
    for (int n = 1; n <= kEntries; ++n) {
        const std::int64_t start = 1'766'041'827'000 + static_cast<std::int64_t>(n) * 60'000;
        if (!db->execute(
                "INSERT INTO time_entries (id, started_at, ended_at, is_running, note, revision, "
                "synced_revision) VALUES (?1, ?2, ?3, 0, 'bench', 2, 1)",
                entry_id(n), start, start + 30'000)) {
            return 1;
        }
    }
    engine::Engine engine(std::move(*db), std::nullopt);
    {
        domain::TimeEntry entry{entry_id(1),
                                *base::datetime_from_millis(1'766'041'887'000),
                                *base::datetime_from_millis(1'766'041'917'000),
                                false,
                                "bench",
                                2,
                                {}};
        sample_body = *synchro::time_entry_upload_json(entry);
    }

    auto client =
        api::api_client_with_token(server.origin(), support::kDeviceId, base::SecretBuffer("t"),
                                   api::HttpSettings{server.ca_pem(), std::nullopt});
    if (!client) return 1;
    QuietHooks hooks;
    const auto round_start = std::chrono::steady_clock::now();
    const auto report = synchro::run_sync_round(engine, *client, hooks);
    const double round_seconds = seconds_since(round_start);
    if (!report.answer || report.answer->kind != synchro::RoundResult::Kind::Completed ||
        server.requests().size() != kEntries) {
        std::cerr << "the round did not upload every entry\n";
        return 1;
    }

    const std::size_t round_connections = connections_seen(server);

    // The client alone: the same PUTs with the round's headers, and no store.
    server.clear_requests();
    net::HttpsClient bare(
        net::ClientSettings{.user_agent = "sync_bench", .ca_pem = server.ca_pem()});
    const base::SecretBuffer token("t");
    const base::SecretBuffer body(sample_body);
    const auto client_start = std::chrono::steady_clock::now();
    for (int n = 1; n <= kEntries; ++n) {
        const auto answer =
            bare.send(net::Request{.method = net::Method::Put,
                                   .url = server.origin() + "/v1/agent/time-entries/" + entry_id(n),
                                   .bearer_token = &token,
                                   .json_body = &body});
        if (!answer || answer->status != 200) {
            std::cerr << "the client did not send every request\n";
            return 1;
        }
    }
    const double client_seconds = seconds_since(client_start);
    const std::size_t client_connections = connections_seen(server);

    // curl: the same PUTs, one connection, the test certificate trusted.
    server.clear_requests();
    std::ofstream(dir / "ca.pem") << server.ca_pem();
    std::ofstream(dir / "body.json") << sample_body;
    {
        std::ofstream config(dir / "urls.cfg");
        for (int n = 1; n <= kEntries; ++n) {
            config << "url = \"" << server.origin() << "/v1/agent/time-entries/" << entry_id(n)
                   << "\"\n"
                   << "output = \"/dev/null\"\n";
        }
    }
    const std::string command =
        "curl --silent --show-error --fail -X PUT --cacert '" + (dir / "ca.pem").string() +
        "' -H 'Content-Type: application/json' -H 'Authorization: Bearer t' "
        "--data-binary @'" +
        (dir / "body.json").string() + "' --config '" + (dir / "urls.cfg").string() + "'";
    const auto curl_start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double curl_seconds = seconds_since(curl_start);
    if (status != 0 || server.requests().size() != kEntries) {
        std::cerr << "curl did not send every request\n";
        return 1;
    }

    const std::size_t curl_connections = connections_seen(server);

    std::printf("round: %d PUTs in %.3f s (%.2f ms each, store writes included), %zu connections\n",
                kEntries, round_seconds, round_seconds * 1000 / kEntries, round_connections);
    std::printf("client alone: %d PUTs in %.3f s (%.2f ms each), %zu connections\n", kEntries,
                client_seconds, client_seconds * 1000 / kEntries, client_connections);
    std::printf("curl:  %d PUTs in %.3f s (%.2f ms each), %zu connections\n", kEntries,
                curl_seconds, curl_seconds * 1000 / kEntries, curl_connections);
    std::printf("ratio round / curl: %.2f, client alone / curl: %.2f\n",
                round_seconds / curl_seconds, client_seconds / curl_seconds);
    return 0;
}
