// The agent's HTTPS client against the fake server.
#include "net/https_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/fake_server.h"

namespace {

class HttpsClient : public testing::Test {
  protected:
    net::HttpsClient client(std::optional<std::string> ca) {
        return net::HttpsClient({.user_agent = "VostrelHalyx/0.6.8",
                                 .timeout = std::chrono::milliseconds(5000),
                                 .ca_pem = std::move(ca)});
    }
    support::FakeServer server_;
};

using namespace std::chrono_literals;

// Sends on threads of their own, each one timed. A test waits for them with
// a bound, so that a send that hangs fails it rather than blocking it, then
// releases what holds them and joins.
class Senders {
  public:
    struct Outcome {
        std::expected<net::Response, net::TransferFailure> result =
            std::unexpected(net::TransferFailure::Failed);
        std::chrono::steady_clock::duration took{};
    };

    Senders() = default;
    Senders(const Senders&) = delete;
    Senders& operator=(const Senders&) = delete;
    ~Senders() { join(); }

    void start(net::HttpsClient& client, const std::string& url, std::size_t count = 1) {
        for (std::size_t i = 0; i < count; ++i) {
            Outcome* outcome = nullptr;
            {
                const std::lock_guard lock(mutex_);
                outcome = &outcomes_.emplace_back();
            }
            threads_.emplace_back([this, &client, url, outcome] {
                const auto started = std::chrono::steady_clock::now();
                auto result = client.send({.url = url});
                const auto took = std::chrono::steady_clock::now() - started;
                {
                    const std::lock_guard lock(mutex_);
                    *outcome = {std::move(result), took};
                    ++ended_;
                }
                ended_cv_.notify_all();
            });
        }
    }

    // Whether every send started so far ended within `limit`.
    [[nodiscard]] bool ended_within(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return ended_cv_.wait_for(lock, limit, [this] { return ended_ == outcomes_.size(); });
    }

    const std::deque<Outcome>& join() {
        for (auto& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
        return outcomes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_cv_;
    std::deque<Outcome> outcomes_;
    std::size_t ended_ = 0;
    std::vector<std::thread> threads_;
};

TEST_F(HttpsClient, SendsTheTokenAndTheBodyAndReadsTheAnswer) {
    server_.answer("POST", "/v1/desktop/sessions", {.status = 201, .body = R"({"ok":true})"});
    const base::SecretBuffer token(std::string_view("secret-token"));
    const base::SecretBuffer body(std::string_view(R"({"email":"a@b"})"));
    auto c = client(server_.ca_pem());
    const auto response = c.send({.method = net::Method::Post,
                                  .url = server_.origin() + "/v1/desktop/sessions",
                                  .bearer_token = &token,
                                  .json_body = &body});
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body.text(), R"({"ok":true})");
    EXPECT_EQ(response->final_path, "/v1/desktop/sessions");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), "VostrelHalyx/0.6.8");
    EXPECT_EQ(requests[0].body, R"({"email":"a@b"})");
}

TEST_F(HttpsClient, KeepsOneConnectionForItsRequests) {
    server_.answer("GET", "/a", {.body = "1"});
    auto c = client(server_.ca_pem());
    ASSERT_TRUE(c.send({.url = server_.origin() + "/a"}).has_value());
    ASSERT_TRUE(c.send({.url = server_.origin() + "/a"}).has_value());
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
}

// The agent API, the owner desk and the updater each send as themselves on
// the one set of connections: a caller finds the connection another left
// open, and keeps its own user agent and time-out.
TEST_F(HttpsClient, CallersOnSharedConnectionsKeepTheirOwnNamesAndTimeOuts) {
    server_.answer("GET", "/a", {.body = "1"});
    server_.answer("GET", "/slow", {.body = "x", .delay = std::chrono::milliseconds(600)});
    const auto connections = std::make_shared<net::HttpsConnections>(server_.ca_pem());
    net::HttpsClient agent(
        connections, {.user_agent = "Quenmarlo/0.6.8", .timeout = std::chrono::milliseconds(5000)});
    net::HttpsClient desk(connections, {.user_agent = "VostrelHalyx/0.6.8",
                                        .timeout = std::chrono::milliseconds(200)});
    ASSERT_TRUE(agent.send({.url = server_.origin() + "/a"}).has_value());
    ASSERT_TRUE(desk.send({.url = server_.origin() + "/a"}).has_value());
    const auto requests = server_.requests_to("/a");
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].header("User-Agent"), "Quenmarlo/0.6.8");
    EXPECT_EQ(requests[1].header("User-Agent"), "VostrelHalyx/0.6.8");
    EXPECT_EQ(requests[1].remote_port, requests[0].remote_port);
    EXPECT_EQ(desk.send({.url = server_.origin() + "/slow"}).error(),
              net::TransferFailure::TimedOut);
    const auto waited = agent.send({.url = server_.origin() + "/slow"});
    ASSERT_TRUE(waited.has_value());
    EXPECT_EQ(waited->body.text(), "x");
}

// The owner window's reads and the agent's tasks send on one client at the
// same time: each is under way on a connection of its own, none queued
// behind another's wait.
TEST_F(HttpsClient, SendsFromSeveralThreadsAtOnce) {
    constexpr std::size_t kSenders = 4;
    server_.answer("GET", "/held", {.body = "1", .delay = std::chrono::milliseconds(20'000)});
    auto c = client(server_.ca_pem());
    std::vector<std::expected<net::Response, net::TransferFailure>> outcomes(
        kSenders, std::unexpected(net::TransferFailure::Failed));
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < kSenders; ++i) {
        senders.emplace_back([&, i] { outcomes[i] = c.send({.url = server_.origin() + "/held"}); });
    }
    const bool all_arrived =
        server_.wait_for_requests("/held", kSenders, std::chrono::milliseconds(4000));
    server_.end_delays();
    for (auto& sender : senders) sender.join();
    EXPECT_TRUE(all_arrived);
    std::set<int> ports;
    for (const auto& request : server_.requests()) ports.insert(request.remote_port);
    EXPECT_EQ(ports.size(), kSenders);
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->body.text(), "1");
    }
}

// Up to eight connections to a server and sixteen in all are in use at
// once. A send past either limit waits for one, but never past its own
// time-out, however long the requests holding them go on (a package
// download's): it then fails as timed out, having sent nothing. A send to a
// server with connections to spare goes through meanwhile.
TEST(HttpsConnections, ASendWaitsForAConnectionNoLongerThanItsOwnTimeOut) {
    constexpr std::size_t kPerServer = 8;
    constexpr std::size_t kWaiting = 4;
    constexpr auto kTimeOut = 1000ms;
    constexpr auto kMargin = 1000ms;
    struct Case {
        const char* what;
        std::size_t servers_held;
        std::size_t target;
        bool waits;
    };
    const Case cases[] = {
        {"all eight to its server in use", 1, 0, true},
        {"all eight to another server in use", 1, 1, false},
        {"all sixteen in use, to two other servers", 2, 2, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::array<support::FakeServer, 3> servers;
        std::string trusted;
        for (auto& server : servers) {
            server.answer("GET", "/held", {.body = "1", .delay = 20'000ms});
            server.answer("GET", "/quick", {.body = "2"});
            trusted += server.ca_pem();
        }
        const auto connections = std::make_shared<net::HttpsConnections>(trusted);
        net::HttpsClient updater(connections, {.user_agent = "t", .timeout = 60'000ms});
        net::HttpsClient desk(connections, {.user_agent = "t", .timeout = kTimeOut});

        Senders holders;
        Senders waiting;
        bool all_held = true;
        for (std::size_t i = 0; i < test.servers_held; ++i) {
            holders.start(updater, servers[i].origin() + "/held", kPerServer);
        }
        for (std::size_t i = 0; i < test.servers_held; ++i) {
            all_held = servers[i].wait_for_requests("/held", kPerServer, 10'000ms) && all_held;
        }
        waiting.start(desk, servers[test.target].origin() + "/quick", kWaiting);
        const bool ended = waiting.ended_within(kTimeOut + 4000ms);
        for (auto& server : servers) server.end_delays();
        const auto& quick = waiting.join();
        const auto& held = holders.join();

        EXPECT_TRUE(all_held);
        ASSERT_TRUE(ended) << "a send waited for a connection past its time-out";
        for (const auto& outcome : quick) {
            if (test.waits) {
                ASSERT_FALSE(outcome.result.has_value());
                EXPECT_EQ(outcome.result.error(), net::TransferFailure::TimedOut);
                EXPECT_LT(outcome.took, kTimeOut + kMargin);
            } else {
                ASSERT_TRUE(outcome.result.has_value());
                EXPECT_EQ(outcome.result->body.text(), "2");
            }
        }
        EXPECT_EQ(servers[test.target].requests_to("/quick").size(), test.waits ? 0U : kWaiting);
        for (const auto& outcome : held) {
            ASSERT_TRUE(outcome.result.has_value());
            EXPECT_EQ(outcome.result->body.text(), "1");
        }
    }
}

// A send waiting for a connection goes on as soon as one is given back, and
// one whose own deadline comes first gives up its place: no connection is
// lost to either.
TEST_F(HttpsClient, ASendWaitingForAConnectionGoesOnOnceOneIsGivenBack) {
    constexpr std::size_t kHeld = 8;
    server_.answer("GET", "/held", {.body = "1", .delay = 20'000ms});
    server_.answer("GET", "/first", {.body = "1", .delay = 20'000ms});
    server_.answer("GET", "/quick", {.body = "2"});
    const auto connections = std::make_shared<net::HttpsConnections>(server_.ca_pem());
    net::HttpsClient updater(connections, {.user_agent = "t", .timeout = 60'000ms});
    net::HttpsClient hasty(connections, {.user_agent = "t", .timeout = 1000ms});
    net::HttpsClient patient(connections, {.user_agent = "t", .timeout = 10'000ms});

    Senders holders;
    holders.start(updater, server_.origin() + "/first");
    holders.start(updater, server_.origin() + "/held", kHeld - 1);
    const bool all_held = server_.wait_for_requests("/first", 1, 10'000ms) &&
                          server_.wait_for_requests("/held", kHeld - 1, 10'000ms);
    Senders gives_up;
    gives_up.start(hasty, server_.origin() + "/quick");
    const bool gave_up = gives_up.ended_within(5000ms);
    Senders goes_on;
    goes_on.start(patient, server_.origin() + "/quick");
    // It waits: nothing of it reaches the server while every connection is
    // held.
    const bool went_early = server_.wait_for_requests("/quick", 1, 300ms);
    server_.end_delays_to("/first");
    const bool went_on = goes_on.ended_within(8000ms);
    server_.end_delays();
    const auto& hasty_outcome = gives_up.join().front();
    const auto& patient_outcome = goes_on.join().front();
    holders.join();

    EXPECT_TRUE(all_held);
    ASSERT_TRUE(gave_up) << "a send waited for a connection past its time-out";
    ASSERT_FALSE(hasty_outcome.result.has_value());
    EXPECT_EQ(hasty_outcome.result.error(), net::TransferFailure::TimedOut);
    EXPECT_FALSE(went_early);
    ASSERT_TRUE(went_on) << "the connection given back was not taken";
    ASSERT_TRUE(patient_outcome.result.has_value());
    EXPECT_EQ(patient_outcome.result->body.text(), "2");
    EXPECT_EQ(server_.requests_to("/quick").size(), 1U);
}

// A request the server took whole, on a connection it then closed without
// answering. libsoup sends a PUT or a DELETE whose kept-alive connection
// closed so again by itself, on a new connection; a POST goes out on a
// connection of its own and is never sent again. Either way the server sees
// no request other than the one formed, and a call left without an answer
// fails as a transport failure.
TEST_F(HttpsClient, ARequestWhoseAnswerIsLostGoesAgainWholeOrFails) {
    const base::SecretBuffer token(std::string_view("secret-token"));
    const base::SecretBuffer json(std::string_view(R"({"revision":2,"note":"Field visit"})"));
    const std::string metadata = R"({"id":"s1","screen_count":2})";
    const std::vector<std::uint8_t> image(40'000, 0xab);
    const net::FormPart parts[] = {
        {.name = "metadata",
         .data =
             std::span(reinterpret_cast<const std::uint8_t*>(metadata.data()), metadata.size())},
        {.name = "image", .file_name = "image.bin", .data = image},
    };
    const support::ScriptedAnswer lost_when_reused{.body = "{}", .lost_on_reused_connection = true};
    const support::ScriptedAnswer dropped{.drop_connection = true};
    struct Case {
        const char* what;
        net::Method method;
        const char* verb;
        const base::SecretBuffer* json;
        std::span<const net::FormPart> parts;
        const support::ScriptedAnswer& first_answer;
        bool sent_again;
    };
    const Case cases[] = {
        {"a JSON PUT", net::Method::Put, "PUT", &json, {}, lost_when_reused, true},
        {"an empty PUT", net::Method::Put, "PUT", nullptr, {}, lost_when_reused, true},
        {"a DELETE", net::Method::Delete, "DELETE", nullptr, {}, lost_when_reused, true},
        {"a JSON POST", net::Method::Post, "POST", &json, {}, dropped, false},
        {"a multipart POST", net::Method::Post, "POST", nullptr, parts, dropped, false},
        {"an empty POST", net::Method::Post, "POST", nullptr, {}, dropped, false},
    };
    server_.answer("GET", "/warm", {.body = "1"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        server_.answer_once(test.verb, "/lost", test.first_answer);
        server_.answer(test.verb, "/lost", {.body = "{}"});
        server_.clear_requests();
        // A connection that served one request, as a round's later requests
        // find theirs.
        auto c = client(server_.ca_pem());
        ASSERT_TRUE(c.send({.url = server_.origin() + "/warm"}).has_value());
        const auto outcome = c.send({.method = test.method,
                                     .url = server_.origin() + "/lost",
                                     .bearer_token = &token,
                                     .json_body = test.json,
                                     .form_parts = test.parts});
        const auto attempts = server_.requests_to("/lost");
        ASSERT_EQ(attempts.size(), test.sent_again ? 2U : 1U);
        const support::RecordedRequest& formed = attempts.front();
        EXPECT_EQ(formed.body, test.json ? std::string(test.json->text()) : std::string());
        // The fake server hands parts over ordered by name.
        ASSERT_EQ(formed.parts.size(), test.parts.size());
        for (const net::FormPart& part : test.parts) {
            const auto found =
                std::ranges::find(formed.parts, part.name, &support::RecordedPart::name);
            ASSERT_NE(found, formed.parts.end());
            EXPECT_EQ(found->content, std::string(part.data.begin(), part.data.end()));
        }
        for (const support::RecordedRequest& attempt : attempts) {
            EXPECT_EQ(attempt.method, test.verb);
            EXPECT_EQ(attempt.headers, formed.headers);
            EXPECT_EQ(attempt.body, formed.body);
            ASSERT_EQ(attempt.parts.size(), formed.parts.size());
            for (std::size_t i = 0; i < formed.parts.size(); ++i) {
                EXPECT_EQ(attempt.parts[i].name, formed.parts[i].name);
                EXPECT_EQ(attempt.parts[i].content, formed.parts[i].content);
            }
        }
        if (test.sent_again) {
            EXPECT_NE(attempts[1].remote_port, attempts[0].remote_port);
            ASSERT_TRUE(outcome.has_value());
            EXPECT_EQ(outcome->status, 200);
        } else {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), net::TransferFailure::Failed);
        }
    }
}

TEST_F(HttpsClient, RefusesUnknownCertificatesPlainHttpRedirectsAndBadTokens) {
    // A client that trusts the server first, so that TLS has a session to
    // resume: one that does not trust it still refuses it.
    ASSERT_TRUE(client(server_.ca_pem()).send({.url = server_.origin() + "/a"}).has_value());
    auto stranger = client(support::unrelated_certificate_pem());
    EXPECT_EQ(stranger.send({.url = server_.origin() + "/a"}).error(),
              net::TransferFailure::Failed);
    auto trusting_none = client(std::nullopt);
    EXPECT_EQ(trusting_none.send({.url = server_.origin() + "/a"}).error(),
              net::TransferFailure::Failed);
    auto c = client(server_.ca_pem());
    std::string plain = server_.origin();
    plain.replace(0, 5, "http");
    EXPECT_EQ(c.send({.url = plain + "/a"}).error(), net::TransferFailure::Failed);
    server_.answer("GET", "/moved", {.status = 302, .headers = {{"Location", "/elsewhere"}}});
    const auto moved = c.send({.url = server_.origin() + "/moved"});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->status, 302);
    EXPECT_TRUE(server_.requests_to("/elsewhere").empty());
    const base::SecretBuffer bad(std::string_view("a\r\nX-Injected: 1"));
    EXPECT_EQ(c.send({.url = server_.origin() + "/a", .bearer_token = &bad}).error(),
              net::TransferFailure::Failed);
}

TEST_F(HttpsClient, TellsATimeOutAndABrokenBodyApart) {
    server_.answer("GET", "/slow", {.body = "x", .delay = std::chrono::milliseconds(3000)});
    auto hasty = net::HttpsClient(
        {.user_agent = "t", .timeout = std::chrono::milliseconds(200), .ca_pem = server_.ca_pem()});
    EXPECT_EQ(hasty.send({.url = server_.origin() + "/slow"}).error(),
              net::TransferFailure::TimedOut);
    // The status and part of the body came, and then nothing more: the
    // whole-request time-out still ends it.
    server_.answer("GET", "/stalled", {.body = "{\"a\":", .stall_body = true});
    EXPECT_EQ(hasty.send({.url = server_.origin() + "/stalled"}).error(),
              net::TransferFailure::TimedOut);
    server_.answer("GET", "/cut", {.body = std::string(1000, 'x'), .cut_body = true});
    auto c = client(server_.ca_pem());
    EXPECT_EQ(c.send({.url = server_.origin() + "/cut"}).error(), net::TransferFailure::BodyCut);
}

TEST_F(HttpsClient, TakesNoBodyPastItsLimit) {
    constexpr std::size_t kLimit = 100'000;
    struct Case {
        const char* what;
        std::uint64_t length;
        bool announced;
        bool taken;
    };
    const Case cases[] = {
        {"exactly the limit, announced", kLimit, true, true},
        {"exactly the limit, unannounced", kLimit, false, true},
        {"one byte more, announced", kLimit + 1, true, false},
        {"one byte more, unannounced", kLimit + 1, false, false},
        {"150 MiB, announced", 150u << 20, true, false},
        {"150 MiB, unannounced", 150u << 20, false, false},
    };
    auto c = client(server_.ca_pem());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server_.answer("GET", "/audit",
                       {.generated_body = test.length, .announce_length = test.announced});
        const std::uint64_t sent_before = server_.generated_bytes_sent();
        const auto response = c.send({.url = server_.origin() + "/audit", .body_limit = kLimit});
        const std::uint64_t sent = server_.generated_bytes_sent() - sent_before;
        if (test.taken) {
            ASSERT_TRUE(response.has_value());
            EXPECT_EQ(response->body.size(), test.length);
            continue;
        }
        ASSERT_FALSE(response.has_value());
        EXPECT_EQ(response.error(), net::TransferFailure::TooLarge);
        // An announced length ends it before the body is read; an unannounced
        // one soon after the limit, never near the whole answer.
        EXPECT_LT(sent, test.announced ? 4u << 20 : kLimit + (4u << 20));
    }
}

TEST_F(HttpsClient, ReservesTheAnnouncedLengthBeforeTheBody) {
    const std::string body(300'000, 'x');
    struct Case {
        const char* what;
        bool announced;
        std::size_t reserve;
    };
    const Case cases[] = {
        {"announced", true, 0},
        {"unannounced, the caller's size", false, body.size()},
    };
    auto c = client(server_.ca_pem());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server_.answer("GET", "/image",
                       {.generated_body = body.size(), .announce_length = test.announced});
        const auto response = c.send({.url = server_.origin() + "/image", .reserve = test.reserve});
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->body.text(), body);
        // Reserved once, the buffer never grew: no moved copy was left behind.
        EXPECT_EQ(response->body.capacity(), body.size());
    }
}

}  // namespace
