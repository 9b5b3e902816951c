// The desk's and updater's HTTPS client against the fake server.
#include "net/https_client.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(std::string(response->body.begin(), response->body.end()), R"({"ok":true})");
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

TEST_F(HttpsClient, RefusesUnknownCertificatesPlainHttpRedirectsAndBadTokens) {
    auto stranger = client(support::unrelated_certificate_pem());
    EXPECT_EQ(stranger.send({.url = server_.origin() + "/a"}).error(),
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

}  // namespace
