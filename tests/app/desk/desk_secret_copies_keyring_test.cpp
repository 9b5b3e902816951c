// A desk sign-in and sign-out leave no copy of the owner's password in this
// process: the message travels as the page sends it (JSON text read by the
// bridge), the commands run as the dispatcher runs them, and then the
// process's whole memory is read through /proc/self/mem. The fake server
// runs as a process of its own, so that what it receives is not counted.
// Run by CTest inside a private D-Bus session with an unlocked GNOME Keyring
// (see tests/support/with_keyring.sh).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/dispatcher.h"
#include "base/secret_buffer.h"
#include "desk/account.h"
#include "shell/gtk/bridge_protocol.h"
#include "support/secret_copies.h"
#include "support/server_app_fixture.h"

namespace {

using nlohmann::json;
using support::append_unmasked;
using support::copies_in_memory;

class DeskSecretCopies : public support::ServerAppFixture {
  protected:
    void SetUp() override {
        ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside with_keyring.sh";
        ASSERT_FALSE(remote.origin.empty()) << "the fake server program did not start";
        manage_state();
        if (HasFatalFailure()) return;
        state().desk.desk_client.ca_pem = remote.ca_pem;
        shell::WindowDescription popover;
        popover.label = "main";
        popover.visible = true;
        ASSERT_TRUE(shell_.create_window(popover));
    }

    support::ServerProcess remote;
};

TEST_F(DeskSecretCopies, ASignInAndOutLeaveNoCopyOfThePasswordInTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the byte-by-byte scan of every mapping takes
    // minutes (its allocator maps far more than the program uses), and its
    // quarantine changes which freed blocks are left behind; the plain and
    // release builds run the scan.
    GTEST_SKIP() << "the memory scan runs in the builds without AddressSanitizer";
#endif
    const std::string token = std::string(desk::desk_token_prefix()) + "issued-token";
    ASSERT_TRUE(remote.answer("POST", "/v1/desktop/sessions", 201,
                              json{{"token", token},
                                   {"member_id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                                   {"display_name", "Olga"},
                                   {"role", "owner"}}
                                  .dump()));
    ASSERT_TRUE(remote.answer("DELETE", "/v1/desktop/sessions/current", 204, ""));
    const std::string masked = support::masked_secret("owner password ");
    std::pair<bool, shell::Json> signed_in{false, nullptr};
    std::pair<bool, shell::Json> signed_out{false, nullptr};
    {
        shell::CommandCall call;
        {
            // The message as the page's bridge posts it.
            base::SecretBuffer text(std::size_t{4096});
            text.append(R"({"id":1,"cmd":"desk_sign_in","args":{"server":")" + remote.origin +
                        R"(","email":"olga@team.example","password":")");
            append_unmasked(text, masked);
            text.append(std::string_view(R"("}})"));
            // The scan sees the heap: the one copy meant to be there is found.
            ASSERT_EQ(copies_in_memory(masked), 1U);
            auto message = shell::gtk::bridge::parse_command_message(text.text());
            ASSERT_TRUE(message) << message.error().user_text();
            call.name = message->cmd;
            call.args = std::move(message->args);
        }
        // The text is wiped, and the parse left nothing behind: only the
        // argument the command reads holds the password now.
        ASSERT_EQ(copies_in_memory(masked), 1U);
        call.responder = shell::Responder(
            [&](bool ok, shell::Json value) { signed_in = {ok, std::move(value)}; });
        app::run_command(app, *app::find_command("desk_sign_in"), call);
    }
    ASSERT_TRUE(signed_in.first) << signed_in.second.dump();
    {
        shell::CommandCall call;
        call.name = "desk_sign_out";
        call.responder = shell::Responder(
            [&](bool ok, shell::Json value) { signed_out = {ok, std::move(value)}; });
        app::run_command(app, *app::find_command("desk_sign_out"), call);
    }
    ASSERT_TRUE(signed_out.first) << signed_out.second.dump();
    EXPECT_EQ(copies_in_memory(masked), 0U);
}

}  // namespace
