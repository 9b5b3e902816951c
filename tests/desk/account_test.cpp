// The desk's session on the server and in its keyring entry, against the
// fake HTTPS server and an in-memory stand-in of the keyring.
#include "desk/account.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desk/reads.h"
#include "support/fake_server.h"
#include "url/server_address.h"

namespace {

using desk::DeskError;
using nlohmann::json;
const std::string kMember = "0f8fad5b-d9cb-469f-a165-70867728950e";

class DeskAccount : public testing::Test {
  protected:
    desk::DeskClientSettings settings() const { return {.ca_pem = server_.ca_pem()}; }
    void answer_sign_in(json body, int status = 201) {
        server_.answer("POST", "/v1/desktop/sessions", {.status = status, .body = body.dump()});
    }
    std::expected<desk::SignedIn, DeskError> sign_in(std::string email = "  owner@team.example \n",
                                                     std::string password = " pass word ") {
        return desk::sign_in_on_server(server_.origin() + "/ignored/path", email,
                                       base::SecretBuffer(std::string_view(password)), "desk-7",
                                       settings());
    }
    static json good_answer(std::string token = std::string(desk::desk_token_prefix()) + "abc") {
        return json{{"token", token},
                    {"member_id", "0F8FAD5BD9CB469FA16570867728950E"},
                    {"display_name", "Olga"},
                    {"role", "supervisor"},
                    {"extra", 1}};
    }

    support::FakeServer server_;
};

TEST_F(DeskAccount, SignsInWithTheTrimmedAddressAndTheUnchangedPassword) {
    answer_sign_in(good_answer());
    const auto signed_in = sign_in();
    ASSERT_TRUE(signed_in.has_value()) << signed_in.error().user_text();
    EXPECT_EQ(signed_in->account.to_json().dump(),
              R"({"memberId":")" + kMember +
                  R"(","displayName":"Olga","role":"supervisor","server":")" + server_.origin() +
                  R"("})");
    EXPECT_EQ(signed_in->session.token.text(), std::string(desk::desk_token_prefix()) + "abc");
    const auto requests = server_.requests_to("/v1/desktop/sessions");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(
        requests[0].body,
        R"({"email":"owner@team.example","password":" pass word ","computer_name":"desk-7"})");
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

TEST_F(DeskAccount, EscapesWhatTheBodyCarries) {
    answer_sign_in(good_answer());
    ASSERT_TRUE(sign_in("a\"b@c", "p\\\"\n\x01").has_value());
    const auto sent = json::parse(server_.requests_to("/v1/desktop/sessions")[0].body);
    EXPECT_EQ(sent["email"], "a\"b@c");
    EXPECT_EQ(sent["password"], "p\\\"\n\x01");
}

TEST_F(DeskAccount, RefusesWhatDoesNotFit) {
    const std::string prefix(desk::desk_token_prefix());
    EXPECT_TRUE([&] {
        answer_sign_in(good_answer(prefix));
        return sign_in().has_value();
    }());
    const std::vector<std::pair<std::string, json>> cases = {
        {"eight characters", good_answer(prefix.substr(0, 8))},
        {"another prefix", good_answer("other_01_abc")},
        {"no token",
         [] {
             json a = good_answer();
             a.erase("token");
             return a;
         }()},
        {"member id no uuid",
         [] {
             json a = good_answer();
             a["member_id"] = "x";
             return a;
         }()},
        {"no role",
         [] {
             json a = good_answer();
             a.erase("role");
             return a;
         }()},
        {"array", json::array({1})},
    };
    for (const auto& [name, body] : cases) {
        answer_sign_in(body);
        const auto result = sign_in();
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().user_text(), "The server sent an unexpected response.") << name;
    }
}

TEST_F(DeskAccount, ShowsTheServersRefusalOfTheCredentials) {
    answer_sign_in(json{{"error", {{"code", "bad"}, {"message", "Wrong e-mail or password."}}}},
                   401);
    EXPECT_EQ(sign_in().error().user_text(), "Wrong e-mail or password.");
    EXPECT_EQ(
        desk::sign_in_on_server("http://team.example", "a", base::SecretBuffer(), "d", settings())
            .error()
            .user_text(),
        "Enter the address of your Vostrel Halyx server, starting with https://.");
    EXPECT_EQ(desk::sign_in_on_server("team.example", "a", base::SecretBuffer(), "d", settings())
                  .error()
                  .kind(),
              DeskError::Kind::BadServerAddress);
}

TEST_F(DeskAccount, ReadsNoPageLongerThanItsLimit) {
    const desk::DeskSession session{*url::parse_server_address(server_.origin()),
                                    base::SecretBuffer(std::string_view("vhdesk01_t")),
                                    desk::build_desk_client(settings())};
    const std::string image = "/v1/screenshots/0f8fad5b-d9cb-469f-a165-70867728950e/image";
    struct Case {
        const char* what;
        std::uint64_t length;
        bool announced;
        bool taken;
    };
    const Case cases[] = {
        {"the sealed-image limit", desk::kDeskBytesLimit, true, true},
        {"one byte past it", desk::kDeskBytesLimit + 1, true, false},
        {"one byte past it, unannounced", desk::kDeskBytesLimit + 1, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server_.answer("GET", image,
                       {.generated_body = test.length, .announce_length = test.announced});
        const auto bytes = desk::read_desk_bytes(session, image);
        if (test.taken) {
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->size(), test.length);
        } else {
            ASSERT_FALSE(bytes.has_value());
            EXPECT_EQ(bytes.error().user_text(), "The server sent an unexpected response.");
        }
    }
    // A JSON page far past its few MiB, announced or not.
    for (const bool announced : {true, false}) {
        server_.answer("GET", "/v1/audit",
                       {.generated_body = 150u << 20, .announce_length = announced});
        const auto page = desk::read_desk_json(session, "/v1/audit?page=1");
        ASSERT_FALSE(page.has_value()) << announced;
        EXPECT_EQ(page.error().user_text(), "The server sent an unexpected response.");
    }
    EXPECT_LT(server_.generated_bytes_sent(), 3 * desk::kDeskBytesLimit + (24u << 20));
}

TEST(DeskResponse, ReadsEveryStatusAsTheDeskDoes) {
    auto outcome = [](int status, std::string body, std::string path = "/v1/team") {
        return desk::read_desk_response(
            net::Response{status, base::SecretBuffer(std::string_view(body)), path});
    };
    const std::string message = R"({"error":{"message":"Not here."}})";
    EXPECT_TRUE(outcome(200, "").has_value());
    EXPECT_EQ(outcome(401, message).error().kind(), DeskError::Kind::SessionEnded);
    EXPECT_EQ(outcome(401, message, "/v1/desktop/sessions").error().user_text(), "Not here.");
    EXPECT_EQ(outcome(404, message).error().user_text(), "Not here.");
    EXPECT_EQ(outcome(429, message).error().user_text(), "Not here.");
    EXPECT_EQ(outcome(302, "").error().kind(), DeskError::Kind::UnexpectedResponse);
    EXPECT_EQ(outcome(500, "").error().kind(), DeskError::Kind::UnexpectedResponse);
    EXPECT_EQ(outcome(503, "<html>").error().kind(), DeskError::Kind::UnexpectedResponse);
    EXPECT_EQ(outcome(404, message + "x").error().kind(), DeskError::Kind::UnexpectedResponse);
    EXPECT_EQ(outcome(404, R"({"error":{"message":""}})").error().user_text(), "");
    EXPECT_EQ(
        desk::read_desk_response(std::unexpected(net::TransferFailure::Failed)).error().kind(),
        DeskError::Kind::Unreachable);
    EXPECT_EQ(
        desk::read_desk_response(std::unexpected(net::TransferFailure::TooLarge)).error().kind(),
        DeskError::Kind::UnexpectedResponse);
}

TEST_F(DeskAccount, AsksWhoIsSignedInAndEndsTheSession) {
    desk::DeskSession session{*url::parse(server_.origin()),
                              base::SecretBuffer(std::string_view("vhdesk01_t")),
                              desk::build_desk_client(settings())};
    server_.answer(
        "GET", "/v1/sessions/current",
        {.body = json{{"member", {{"id", kMember}, {"display_name", "Olga"}, {"role", "owner"}}}}
                     .dump()});
    const auto account = desk::fetch_current_account(session);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->member_id, kMember);
    EXPECT_EQ(server_.requests_to("/v1/sessions/current")[0].header("Authorization"),
              "Bearer vhdesk01_t");
    server_.answer("GET", "/v1/sessions/current", {.status = 401});
    EXPECT_EQ(desk::fetch_current_account(session).error().kind(), DeskError::Kind::SessionEnded);

    server_.answer("DELETE", "/v1/desktop/sessions/current", {.status = 401});
    EXPECT_TRUE(desk::end_session_on_server(session).has_value());
    server_.answer("DELETE", "/v1/desktop/sessions/current", {.status = 204});
    EXPECT_TRUE(desk::end_session_on_server(session).has_value());
    server_.answer("DELETE", "/v1/desktop/sessions/current", {.status = 503});
    EXPECT_FALSE(desk::end_session_on_server(session).has_value());
}

struct MemoryKeyring {
    std::optional<std::string> entry;
    bool available = true;
    int removals = 0;

    desk::DeskKeyring keyring() {
        return {
            .read = [this]() -> std::expected<base::SecretBuffer, desk::KeyringMiss> {
                if (!available) return std::unexpected(desk::KeyringMiss::Unavailable);
                if (!entry) return std::unexpected(desk::KeyringMiss::NoEntry);
                return base::SecretBuffer(std::string_view(*entry));
            },
            .store =
                [this](const base::SecretBuffer& password) {
                    if (!available) return false;
                    entry = std::string(password.text());
                    return true;
                },
            .remove =
                [this] {
                    if (!available) return false;
                    ++removals;
                    entry.reset();
                    return true;
                },
        };
    }
};

TEST(DeskKeyringEntry, KeepsTheServerAndTokenAndDropsADamagedEntry) {
    MemoryKeyring memory;
    const desk::DeskSession session{*url::parse("https://team.example:8443/"),
                                    base::SecretBuffer(std::string_view("vhdesk01_a\nb")), nullptr};
    ASSERT_TRUE(desk::save_desk_session(session, memory.keyring()).has_value());
    EXPECT_EQ(memory.entry, "https://team.example:8443\nvhdesk01_a\nb");
    const auto loaded = desk::load_desk_session(memory.keyring());
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    EXPECT_EQ((*loaded)->server.href(), "https://team.example:8443/");
    EXPECT_EQ((*loaded)->token.text(), "vhdesk01_a\nb");

    memory.entry = "https://team.example\n";
    const auto empty_token = desk::load_desk_session(memory.keyring());
    ASSERT_TRUE(empty_token.has_value() && empty_token->has_value());
    EXPECT_TRUE((*empty_token)->token.empty());

    for (const std::string damaged : {"no line feed", "http://team.example\ntoken", "\ntoken"}) {
        memory.entry = damaged;
        const auto result = desk::load_desk_session(memory.keyring());
        ASSERT_TRUE(result.has_value()) << damaged;
        EXPECT_FALSE(result->has_value()) << damaged;
        EXPECT_EQ(memory.entry, std::nullopt) << damaged;
    }
    memory.available = false;
    EXPECT_EQ(desk::load_desk_session(memory.keyring()).error().kind(),
              DeskError::Kind::KeychainUnavailable);
    EXPECT_EQ(desk::save_desk_session(session, memory.keyring()).error().kind(),
              DeskError::Kind::KeychainUnavailable);
}

}  // namespace
