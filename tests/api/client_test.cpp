// The agent API client against the fake organization server: addressing,
// credentials, transport settings and the mapping of answers to ApiError.
#include "api/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/fake_server.h"

namespace {

using api::ApiError;
using Kind = api::ApiError::Kind;
using Connection = domain::ConnectionState;
using support::ScriptedAnswer;

constexpr std::string_view kToken = "tok-3f9a.secret";
constexpr std::string_view kDeviceId = "0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11";

class ClientTest : public ::testing::Test {
  protected:
    api::HttpSettings trusting() const { return api::HttpSettings{server.ca_pem(), std::nullopt}; }

    api::ApiClient enrolled_client(std::string server_text = {}) {
        if (server_text.empty()) server_text = server.origin();
        auto client = api::api_client_with_token(std::move(server_text), std::string(kDeviceId),
                                                 base::SecretBuffer(kToken), trusting());
        EXPECT_TRUE(client.has_value());
        return std::move(*client);
    }

    support::FakeServer server;
};

// A port on 127.0.0.1 where nothing listens: bound, then closed again.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(ClientTest, JoinsTheServerTextWithThePathAfterRemovingEveryTrailingSlash) {
    struct Case {
        std::string server;
        std::string expected_url;
    };
    const std::vector<Case> cases = {
        {"https://a.example", "https://a.example/v1/agent/config"},
        {"https://a.example/", "https://a.example/v1/agent/config"},
        {"https://a.example///", "https://a.example/v1/agent/config"},
        {"https://a.example/base/", "https://a.example/base/v1/agent/config"},
        {"///", "/v1/agent/config"},
    };
    for (const Case& c : cases) {
        auto client = api::build_api_client(c.server);
        ASSERT_TRUE(client);
        EXPECT_EQ(api::agent_request(*client, api::Method::Get, "/v1/agent/config").url(),
                  c.expected_url)
            << c.server;
    }
}

TEST_F(ClientTest, EnrolledClientSendsBearerTokenUserAgentAndNoRedirectFollowing) {
    server.answer("GET", "/v1/agent/config", ScriptedAnswer{.status = 200, .body = "{}"});
    auto client = enrolled_client(server.origin() + "/");
    auto response = api::send_agent_request(
        client, api::agent_request(client, api::Method::Get, "/v1/agent/config"));
    ASSERT_TRUE(response) << response.error().debug_text();
    EXPECT_EQ(response->status(), 200);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1/agent/config");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + std::string(kToken));
    EXPECT_EQ(requests[0].header("User-Agent"), "Quenmarlo/0.6.8");
}

TEST_F(ClientTest, EnrollmentClientSendsNoAuthorization) {
    server.answer("POST", "/v1/enrollment/preview", ScriptedAnswer{.status = 200, .body = "{}"});
    auto client = api::build_api_client(server.origin(), trusting());
    ASSERT_TRUE(client);
    auto response = api::send_agent_request(
        *client, api::agent_request(*client, api::Method::Post, "/v1/enrollment/preview"));
    ASSERT_TRUE(response);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), std::nullopt);
}

TEST_F(ClientTest, SendsJsonAndMultipartBodiesWithTheirMethods) {
    server.answer("PUT", "/v1/agent/capture-status", ScriptedAnswer{.status = 204});
    server.answer("POST", "/v1/agent/screenshots", ScriptedAnswer{.status = 201});
    auto client = enrolled_client();

    auto put = api::agent_request(client, api::Method::Put, "/v1/agent/capture-status");
    put.set_json_body(nlohmann::json{{"capture_status", "active"}});
    ASSERT_TRUE(api::send_agent_request(client, std::move(put)));

    auto post = api::agent_request(client, api::Method::Post, "/v1/agent/screenshots");
    post.add_part({"metadata", std::nullopt, "application/json", {'{', '}'}});
    post.add_part({"image", "shot.bin", "application/octet-stream", {0, 1, 2, 255}});
    ASSERT_TRUE(api::send_agent_request(client, std::move(post)));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, R"({"capture_status":"active"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].method, "POST");
    ASSERT_EQ(requests[1].parts.size(), 2u);
    std::map<std::string, support::RecordedPart> parts;
    for (const auto& part : requests[1].parts) parts[part.name] = part;
    EXPECT_EQ(parts["metadata"].content, "{}");
    EXPECT_EQ(parts["image"].file_name, "shot.bin");
    EXPECT_EQ(parts["image"].content, std::string("\0\1\2\xff", 4));
}

// A round of requests keeps the connection its first request made, and so
// do the tasks that talk to the server one after another, each with a copy
// of the installed client.
TEST_F(ClientTest, RequestsReuseTheConnectionWhetherSentOnOneCopyOrOnMany) {
    server.answer("GET", "/v1/agent/config", ScriptedAnswer{.status = 200, .body = "{}"});
    for (const bool copy_per_request : {false, true}) {
        SCOPED_TRACE(copy_per_request ? "a copy per request" : "one copy");
        server.clear_requests();
        const api::ApiClient installed = enrolled_client();
        api::ApiClient round = installed;
        for (int i = 0; i < 3; ++i) {
            api::ApiClient copy = installed;
            api::ApiClient& sender = copy_per_request ? copy : round;
            ASSERT_TRUE(api::send_agent_request(
                sender, api::agent_request(sender, api::Method::Get, "/v1/agent/config")));
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[1].remote_port, requests[0].remote_port);
        EXPECT_EQ(requests[2].remote_port, requests[0].remote_port);
    }
}

TEST_F(ClientTest, ACopyCarriesItsOwnTokenAndOutlivesTheOriginal) {
    server.answer("GET", "/v1/agent/config", ScriptedAnswer{.status = 200, .body = "{}"});
    std::optional<api::ApiClient> original = enrolled_client();
    api::ApiClient copy = *original;
    ASSERT_NE(copy.credentials(), nullptr);
    EXPECT_NE(copy.credentials()->token.data(), original->credentials()->token.data());
    EXPECT_EQ(copy.credentials()->token.capacity(), kToken.size());
    original.reset();
    ASSERT_TRUE(api::send_agent_request(
        copy, api::agent_request(copy, api::Method::Get, "/v1/agent/config")));
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer " + std::string(kToken));
}

TEST_F(ClientTest, ATokenAHeaderCannotCarryFailsTheRequestWithoutContactingTheServer) {
    for (std::string token :
         {std::string("abc\r\nX-Injected: 1"), std::string("a\x7f"), std::string("a\x01")}) {
        auto client = api::api_client_with_token(server.origin(), std::string(kDeviceId),
                                                 base::SecretBuffer(token), trusting());
        ASSERT_TRUE(client);
        auto request = api::agent_request(*client, api::Method::Get, "/v1/agent/config");
        EXPECT_TRUE(request.failed());
        auto sent = api::send_agent_request(*client, std::move(request));
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind(), Kind::Unreachable);
    }
    // A tab is allowed in a header value.
    auto client =
        api::api_client_with_token(server.origin(), std::string(kDeviceId),
                                   base::SecretBuffer(std::string_view("a\tb")), trusting());
    EXPECT_FALSE(api::agent_request(*client, api::Method::Get, "/x").failed());
    EXPECT_TRUE(server.requests().empty());
}

// Every way an answer (or its absence) maps to an ApiError, its text and
// the connection state it stands for.
struct MappingCase {
    std::string name;
    std::function<std::string(support::FakeServer&)> server_text;  // the address to call
    ScriptedAnswer answer;
    api::HttpSettings settings;  // ca_pem filled in with the server's unless trusted is false
    bool trusted = true;
    std::optional<Kind> kind;  // none: a 2xx answer
    std::string text;
    Connection connection = Connection::Online;
};

std::string origin(support::FakeServer& s) { return s.origin(); }

constexpr std::string_view kUnreachable =
    "The server could not be reached. Your time and screenshots stay saved on this computer.";

std::vector<MappingCase> mapping_cases() {
    const std::string error_body = R"({"error":{"code":"x","message":"Gone"}})";
    return {
        {"ok_200",
         origin,
         {.status = 200, .body = "{}"},
         {},
         true,
         std::nullopt,
         "",
         Connection::Online},
        {"ok_204", origin, {.status = 204}, {}, true, std::nullopt, "", Connection::Online},
        {"transport_failure",
         [](support::FakeServer&) { return "https://127.0.0.1:" + std::to_string(closed_port()); },
         {},
         {},
         true,
         Kind::Unreachable,
         std::string(kUnreachable),
         Connection::Offline},
        {"dropped_connection",
         origin,
         {.drop_connection = true},
         {},
         true,
         Kind::Unreachable,
         std::string(kUnreachable),
         Connection::Offline},
        {"untrusted_certificate",
         origin,
         {.status = 200},
         {support::unrelated_certificate_pem(), std::nullopt},
         false,
         Kind::Unreachable,
         std::string(kUnreachable),
         Connection::Offline},
        {"system_store_does_not_know_the_test_certificate",
         origin,
         {.status = 200},
         {},
         false,
         Kind::Unreachable,
         std::string(kUnreachable),
         Connection::Offline},
        {"plain_http",
         [](support::FakeServer& s) { return "http://127.0.0.1:" + std::to_string(s.port()); },
         {.status = 200},
         {},
         true,
         Kind::Unreachable,
         std::string(kUnreachable),
         Connection::Offline},
        {"unparsable_url",
         [](support::FakeServer&) { return std::string("https://[::1"); },
         {},
         {},
         true,
         Kind::Unreachable,
         std::string(kUnreachable),
         Connection::Offline},
        {"time_out",
         origin,
         {.status = 200, .delay = std::chrono::milliseconds(3000)},
         {std::nullopt, std::chrono::milliseconds(300)},
         true,
         Kind::Unreachable,
         std::string(kUnreachable),
         Connection::Offline},
        {"revoked_401_whatever_its_body",
         origin,
         {.status = 401, .body = error_body},
         {},
         true,
         Kind::Revoked,
         "This device is no longer enrolled. Ask for a new invitation link.",
         Connection::Online},
        {"busy_429_whatever_its_body",
         origin,
         {.status = 429, .body = error_body},
         {},
         true,
         Kind::Busy,
         "The server is busy. Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"server_503_with_error_body",
         origin,
         {.status = 503, .body = error_body},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (503). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"server_500",
         origin,
         {.status = 500},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (500). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"refused_404_with_error_body",
         origin,
         {.status = 404, .body = error_body},
         {},
         true,
         Kind::Refused,
         "Gone",
         Connection::Online},
        {"refused_with_extra_keys",
         origin,
         {.status = 409,
          .body = R"({"error":{"code":"c","message":"Taken","hint":1},"trace":[1,2]})"},
         {},
         true,
         Kind::Refused,
         "Taken",
         Connection::Online},
        {"refused_in_array_form",
         origin,
         {.status = 422, .body = R"([["c","As array"]])"},
         {},
         true,
         Kind::Refused,
         "As array",
         Connection::Online},
        {"redirect_not_followed",
         origin,
         {.status = 302, .body = "", .headers = {{"Location", "https://elsewhere.example/"}}},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (302). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"400_empty_body",
         origin,
         {.status = 400},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (400). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"400_plain_text",
         origin,
         {.status = 400, .body = "bad", .content_type = "text/plain"},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (400). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"400_object_without_error",
         origin,
         {.status = 400, .body = R"({"message":"m"})"},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (400). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"400_null_message",
         origin,
         {.status = 400, .body = R"({"error":{"code":"c","message":null}})"},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (400). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"400_trailing_text",
         origin,
         {.status = 400, .body = error_body + "x"},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (400). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        // The server did not get the request whole: no refusal of it.
        {"408_with_an_error_body",
         origin,
         {.status = 408, .body = R"({"error":{"code":"request_timeout","message":"Too slow"}})"},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (408). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
        {"400_error_body_cut_short",
         origin,
         {.status = 400, .body = error_body, .cut_body = true},
         {},
         true,
         Kind::ServerProblem,
         "The server had a problem (400). Vostrel Halyx will retry shortly.",
         Connection::ServerUnavailable},
    };
}

TEST_F(ClientTest, MapsEveryAnswerToItsErrorTextAndConnectionState) {
    for (const MappingCase& c : mapping_cases()) {
        SCOPED_TRACE(c.name);
        server.answer("GET", "/v1/agent/config", c.answer);
        api::HttpSettings settings = c.settings;
        if (c.trusted && !settings.ca_pem) settings.ca_pem = server.ca_pem();
        auto client = api::api_client_with_token(c.server_text(server), std::string(kDeviceId),
                                                 base::SecretBuffer(kToken), settings);
        ASSERT_TRUE(client);
        auto result = api::send_agent_request(
            *client, api::agent_request(*client, api::Method::Get, "/v1/agent/config"));
        if (!c.kind) {
            ASSERT_TRUE(result) << result.error().debug_text();
            EXPECT_EQ(result->status(), c.answer.status);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), *c.kind) << result.error().debug_text();
        EXPECT_EQ(result.error().user_text(), c.text);
        EXPECT_EQ(api::connection_for_error(result.error()), c.connection);
        EXPECT_EQ(result.error().user_text().find(kToken), std::string::npos);
        EXPECT_EQ(result.error().debug_text().find(kToken), std::string::npos);
    }
}

TEST_F(ClientTest, ASuccessfulAnswerWhoseBodyIsCutShortHasNoBody) {
    server.answer("GET", "/v1/agent/config",
                  ScriptedAnswer{.status = 200, .body = "{}", .cut_body = true});
    auto client = enrolled_client();
    auto response = api::send_agent_request(
        client, api::agent_request(client, api::Method::Get, "/v1/agent/config"));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->body_broke_off());
    auto body = response->take_body();
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind(), Kind::UnexpectedResponse);
}

TEST(ApiErrorTest, KindsOfferedByCallersHaveTheirTextsAndStayOnline) {
    EXPECT_EQ(ApiError::unexpected_response().user_text(),
              "The server sent an unexpected response.");
    EXPECT_EQ(ApiError::request_not_prepared().user_text(),
              "Vostrel Halyx could not prepare the request.");
    EXPECT_EQ(api::connection_for_error(ApiError::unexpected_response()), Connection::Online);
    EXPECT_EQ(api::connection_for_error(ApiError::request_not_prepared()), Connection::Online);
    EXPECT_EQ(static_cast<int>(Kind::RequestNotPrepared), 6);
}

}  // namespace
