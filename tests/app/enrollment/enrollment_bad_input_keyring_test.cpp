// Bad input on the way to an enrollment, through the popover's preview and
// confirmation commands: links no invitation has, and a server whose answer
// is too large, never ends or repeats a key. Each gets a text the member
// can act on, and nothing is written: no enrollment row, no keyring entry.
#include <chrono>

#include "app/state/api_slot.h"
#include "enrollment_keyring_fixture.h"

namespace enrollment_keyring {
namespace {

using support::ScriptedAnswer;

constexpr std::string_view kMissing = "Paste the full invitation link you received.";
constexpr std::string_view kIncomplete =
    "The invitation code is incomplete. Copy the whole link again.";
constexpr std::string_view kUnexpected = "The server sent an unexpected response.";
constexpr std::string_view kUnreachable =
    "The server could not be reached. Your time and screenshots stay saved on this computer.";

constexpr std::size_t kMebibyte = 1 << 20;
constexpr std::uint64_t kTwoGibibytes = std::uint64_t{2} << 30;
// The client reads at most this much of an answer; what the server hands to
// the connection beyond it is what the socket buffers take.
constexpr std::uint64_t kMostSent = std::uint64_t{64} << 20;
constexpr std::chrono::milliseconds kShortTimeout{500};

// What the server may answer instead of a readable body.
struct BadAnswer {
    std::string name;
    ScriptedAnswer answer;
    std::string_view text;
    // The client's whole-request time-out: the real one where the size limit
    // must be what stops the transfer, half a second where only the
    // time-out can.
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;
};

class EnrollmentBadInput : public EnrollmentKeyring {
  protected:
    void answer_with(const std::string& method, const std::string& path, const BadAnswer& c) {
        server.answer(method, path, c.answer);
        state().server.api.http_settings.timeout = c.timeout;
    }

    // The answer is a failure with the text, and nothing was written.
    void expect_refused(const support::RecordingShell::Answer& answer, std::string_view text) {
        ASSERT_TRUE(answer.answered);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, json(std::string(text)));
        EXPECT_EQ(query_int("SELECT count(*) FROM enrollment"), 0);
        EXPECT_TRUE(keyring_users().empty());
        EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    }
};

TEST_F(EnrollmentBadInput, LinksNoInvitationHasAskNothingOfTheServer) {
    const std::string origin = server.origin();
    const std::string host_and_port = origin.substr(std::string_view("https://").size());
    const std::string nul(1, '\0');
    struct Case {
        std::string name;
        std::string link;
        std::string_view text;
    };
    const std::vector<Case> cases = {
        {"a join link of a mebibyte", origin + "/join/" + std::string(kMebibyte, 'a'), kIncomplete},
        {"a deep link of a mebibyte",
         "quenmarlo://enroll?server=" + origin + "&token=" + std::string(kMebibyte, 'A'),
         kIncomplete},
        {"a server address of a mebibyte",
         "quenmarlo://enroll?server=https://" + std::string(kMebibyte, '%') + "&token=" + kToken,
         kMissing},
        {"a NUL in the token", origin + "/join/" + kToken.substr(0, 20) + nul + kToken.substr(21),
         kIncomplete},
        {"a NUL in the host", "https://127.0.0.1" + nul + ".evil.example/join/" + kToken, kMissing},
        {"an escaped NUL in the deep link's server",
         "quenmarlo://enroll?server=https://127.0.0.1%00.evil.example&token=" + kToken, kMissing},
        {"an escaped NUL in the deep link's token",
         "quenmarlo://enroll?server=" + origin + "&token=" + kToken.substr(0, 42) + "%00",
         kIncomplete},
        {"a NUL before the link", nul + link(), kMissing},
        {"a NUL after the link", link() + nul, kMissing},
        {"NULs alone", std::string(64, '\0'), kMissing},
        {"a NUL in the user name", "https://a" + nul + "@" + host_and_port + "/join/" + kToken,
         kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_refused(*preview(c.link), c.text);
        expect_refused(*confirm(c.link), c.text);
    }
    EXPECT_TRUE(server.requests().empty());
}

std::vector<BadAnswer> bad_answers(const json& good) {
    std::string duplicate = good.dump();
    duplicate.insert(1, "\"" + good.begin().key() + "\":\"other\",");
    return {
        {"two gibibytes announced", {.generated_body = kTwoGibibytes}, kUnexpected},
        {"two gibibytes in chunks",
         {.generated_body = kTwoGibibytes, .announce_length = false},
         kUnexpected},
        {"an answer that never ends",
         {.body = good.dump(), .stall_body = true},
         kUnexpected,
         kShortTimeout},
        {"no answer at all", {.delay = std::chrono::seconds(30)}, kUnreachable, kShortTimeout},
        {"a key given twice", {.body = duplicate}, kUnexpected},
    };
}

TEST_F(EnrollmentBadInput, APreviewAnswerThatCannotBeReadShowsNothing) {
    for (const BadAnswer& c : bad_answers(preview_body())) {
        SCOPED_TRACE(c.name);
        answer_with("POST", "/v1/enrollment/preview", c);
        const std::uint64_t sent_before = server.generated_bytes_sent();
        expect_refused(*preview(link()), c.text);
        EXPECT_LT(server.generated_bytes_sent() - sent_before, kMostSent);
    }
}

TEST_F(EnrollmentBadInput, AGrantThatCannotBeReadKeepsNoToken) {
    for (const BadAnswer& c : bad_answers(grant_body())) {
        SCOPED_TRACE(c.name);
        answer_with("POST", "/v1/enrollment", c);
        const std::uint64_t sent_before = server.generated_bytes_sent();
        expect_refused(*confirm(link()), c.text);
        EXPECT_LT(server.generated_bytes_sent() - sent_before, kMostSent);
        EXPECT_TRUE(server.requests_to("/v1/agent/config").empty());
    }
}

TEST_F(EnrollmentBadInput, AConfigurationThatCannotBeReadTakesTheKeptTokenOutAgain) {
    for (const BadAnswer& c : bad_answers(config_body())) {
        SCOPED_TRACE(c.name);
        answer_with("GET", "/v1/agent/config", c);
        server.clear_requests();
        const std::uint64_t sent_before = server.generated_bytes_sent();
        expect_refused(*confirm(link()), c.text);
        EXPECT_LT(server.generated_bytes_sent() - sent_before, kMostSent);
        // The token was kept, and sent, before the answer came.
        const auto config = server.requests_to("/v1/agent/config");
        ASSERT_EQ(config.size(), 1U);
        EXPECT_EQ(config[0].header("Authorization"), "Bearer " + kNewToken);
        EXPECT_EQ(keyring_token(kNewDevice), std::nullopt);
    }
}

}  // namespace
}  // namespace enrollment_keyring
