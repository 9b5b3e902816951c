// The owner desk's commands: its session, the owner window's reads of the
// server, and the windows it opens.
#include <array>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/desk/desk_account_commands.h"
#include "app/desk/desk_slot.h"
#include "app/windows/windows.h"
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
void read_for_owner(App& app, CommandCall& call, Read&& read) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    const auto path = read_string_argument(call, "path");
    if (!path) return call.responder.fail(path.error().user_text());
    auto session = current_desk_session(*state);
    if (!session) return call.responder.fail(session.error().user_text());
    auto answer = read(*session, *path);
    if (answer) return call.responder.ok(std::move(*answer));
    if (answer.error().kind() == DeskError::Kind::SessionEnded) {
        if (auto forgotten = forget_desk_session(app); !forgotten) {
            return call.responder.fail(forgotten.error().user_text());
        }
    }
    call.responder.fail(answer.error().user_text());
}

void desk_read(App& app, CommandCall& call) {
    read_for_owner(app, call, [](const desk::DeskSession& session, const std::string& path) {
        auto document = desk::read_desk_json(session, path);
        if (!document)
            return std::expected<shell::Json, DeskError>(std::unexpect, document.error());
        return std::expected<shell::Json, DeskError>(shell::Json(*document));
    });
}

// The bytes reach the page as an ArrayBuffer: the shell sends a binary JSON
// value as bytes, never as text.
void desk_read_bytes(App& app, CommandCall& call) {
    read_for_owner(app, call, [](const desk::DeskSession& session, const std::string& path) {
        auto bytes = desk::read_desk_bytes(session, path);
        if (!bytes) return std::expected<shell::Json, DeskError>(std::unexpect, bytes.error());
        return std::expected<shell::Json, DeskError>(shell::Json::binary(std::move(*bytes)));
    });
}

// Opens the window whether or not a desk is signed in: the owner view shows
// the signed-out state itself.
void open_owner_window(App& app, CommandCall& call) {
    if (auto shown = show_owner_window(app); !shown) {
        return call.responder.fail(std::string(user_text(shown.error())));
    }
    call.responder.ok();
}

bool open_with_system(const std::string& address) {
    return platform::open_uri(address).has_value();
}

void open_web_panel(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    const auto session = current_desk_session(*state);
    if (!session) return call.responder.fail(session.error().user_text());
    const std::string address = desk::server_text(*session);
    // The browser is only ever handed the session's own https origin.
    const auto parsed = url::parse(address);
    const bool https = parsed && parsed->scheme == "https" && parsed->origin() == address;
    const auto& open = state->desk.open_in_browser ? state->desk.open_in_browser : open_with_system;
    if (!https || !open(address)) {
        return call.responder.fail(OwnerError(OwnerError::Kind::WebPanelFailed).user_text());
    }
    call.responder.ok();
}

constexpr std::array kCommands{
    CommandEntry{"desk_sign_in", Way::Desk, desk_sign_in},
    CommandEntry{"desk_account", Way::Desk, desk_account},
    CommandEntry{"desk_sign_out", Way::Desk, desk_sign_out},
    CommandEntry{"desk_read", Way::Desk, desk_read},
    CommandEntry{"desk_read_bytes", Way::Desk, desk_read_bytes},
    CommandEntry{"open_owner_window", Way::Inline, open_owner_window},
    CommandEntry{"open_web_panel", Way::Inline, open_web_panel},
};

}  // namespace

std::span<const CommandEntry> desk_commands() { return kCommands; }

}  // namespace app
