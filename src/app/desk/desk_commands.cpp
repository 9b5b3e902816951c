// The owner desk's commands: its session, the owner window's reads of the
// server, and the windows it opens.
#include <array>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/desk/desk_account_commands.h"
#include "app/desk/desk_slot.h"
#include "app/windows/windows.h"
#include "base/try.h"
#include "desk/reads.h"
#include "platform/open_uri.h"
#include "url/url.h"

namespace app {

namespace {

using desk::DeskError;
using desk::OwnerError;
using shell::CommandCall;

// Steps every read shares: a session first (so that a refused path without
// one still says the session ended), then the page. A read the server
// answers with 401 signs the desk out here too.
template <class Read>
CommandResult read_for_owner(App& app, AppState& state, const CommandCall& call, Read&& read) {
    const std::string path = TRY(read_string_argument(call, "path"));
    const desk::DeskSession session = TRY(current_desk_session(state));
    auto answer = read(session, path);
    if (answer) return std::move(*answer);
    if (answer.error().kind() == DeskError::Kind::SessionEnded) TRY(forget_desk_session(app));
    return refuse(answer.error());
}

CommandResult desk_read(App& app, AppState& state, const CommandCall& call) {
    return read_for_owner(
        app, state, call, [](const desk::DeskSession& session, const std::string& path) {
            auto document = desk::read_desk_json(session, path);
            if (!document) {
                return std::expected<shell::Json, DeskError>(std::unexpect, document.error());
            }
            return std::expected<shell::Json, DeskError>(shell::Json(*document));
        });
}

// The bytes reach the page as an ArrayBuffer: the shell sends a binary JSON
// value as bytes, never as text.
CommandResult desk_read_bytes(App& app, AppState& state, const CommandCall& call) {
    return read_for_owner(
        app, state, call, [](const desk::DeskSession& session, const std::string& path) {
            auto bytes = desk::read_desk_bytes(session, path);
            if (!bytes) return std::expected<shell::Json, DeskError>(std::unexpect, bytes.error());
            return std::expected<shell::Json, DeskError>(shell::Json::binary(std::move(*bytes)));
        });
}

// Opens the window whether or not a desk is signed in: the owner view shows
// the signed-out state itself.
CommandResult open_owner_window(App& app, const CommandCall&) {
    TRY(show_owner_window(app));
    return nullptr;
}

bool open_with_system(const std::string& address) {
    return platform::open_uri(address).has_value();
}

CommandResult open_web_panel(App&, AppState& state, const CommandCall&) {
    const desk::DeskSession session = TRY(current_desk_session(state));
    const std::string address = desk::server_text(session);
    // The browser is only ever handed the session's own https origin.
    const auto parsed = url::parse(address);
    const bool https = parsed && parsed->scheme == "https" && parsed->origin() == address;
    const auto& open = state.desk.open_in_browser ? state.desk.open_in_browser : open_with_system;
    if (!https || !open(address)) return refuse(OwnerError(OwnerError::Kind::WebPanelFailed));
    return nullptr;
}

constexpr std::array kCommands{
    CommandEntry{"desk_sign_in", Way::Desk, Needs::Nothing, desk_sign_in},
    CommandEntry{"desk_account", Way::Desk, Needs::State, desk_account},
    CommandEntry{"desk_sign_out", Way::Desk, Needs::State, desk_sign_out},
    CommandEntry{"desk_read", Way::Desk, Needs::State, desk_read},
    CommandEntry{"desk_read_bytes", Way::Desk, Needs::State, desk_read_bytes},
    CommandEntry{"open_owner_window", Way::Inline, Needs::Nothing, open_owner_window},
    CommandEntry{"open_web_panel", Way::Inline, Needs::State, open_web_panel},
};

}  // namespace

std::span<const CommandEntry> desk_commands() { return kCommands; }

}  // namespace app
