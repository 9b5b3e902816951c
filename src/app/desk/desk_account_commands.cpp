#include "app/desk/desk_account_commands.h"

#include <sodium.h>

#include "app/commands/args.h"
#include "app/commands/command_support.h"
#include "app/desk/desk_slot.h"
#include "app/problems.h"
#include "app/windows/popover.h"
#include "app/windows/window_events.h"
#include "base/computer_name.h"
#include "base/try.h"
#include "desk/account.h"

namespace app {

namespace {

using desk::DeskError;
using desk::OwnerError;
using shell::CommandCall;

constexpr std::string_view kPassword = "password";

// Zeroes the text over its whole allocation, the spare capacity included.
void wipe_text(std::string& text) {
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

// The password argument as the page sent it is zeroed when the command
// ends, whichever way it ends.
class PasswordArgumentWipe {
  public:
    explicit PasswordArgumentWipe(CommandCall& call) : call_(call) {}
    // find() and get_ptr() on a JSON object do not throw.
    ~PasswordArgumentWipe() {  // NOLINT(bugprone-exception-escape)
        const auto found = call_.args.find(kPassword);
        if (found != call_.args.end() && found->is_string())
            wipe_text(*found->get_ptr<std::string*>());
    }
    PasswordArgumentWipe(const PasswordArgumentWipe&) = delete;
    PasswordArgumentWipe& operator=(const PasswordArgumentWipe&) = delete;

  private:
    CommandCall& call_;
};

// The password moved into a buffer of its own; no other copy is made.
Arg<base::SecretBuffer> take_password(CommandCall& call) {
    const shell::Json* found = TRY(lookup_argument(call, kPassword));
    if (!found->is_string()) return std::unexpected(read_string_argument(call, kPassword).error());
    std::string& text = *call.args.find(kPassword)->get_ptr<std::string*>();
    base::SecretBuffer password{std::string_view(text)};
    wipe_text(text);
    return password;
}

// What a sign-in that failed after the server opened its session undoes,
// so that no token is left behind anywhere: the keyring entry and the slot
// it filled, and the session on the server.
struct SignInUndo {
    App& app;
    const desk::DeskSession& session;
    bool saved = false;
    bool in_slot = false;

    std::unexpected<DeskFailure> fail(DeskFailure failure) const {
        AppState& state = *app.state();
        if (in_slot) (void)set_desk_session(state, std::nullopt);
        if (saved) (void)desk::delete_desk_session(state.desk.desk_keyring);
        (void)desk::end_session_on_server(session);
        return std::unexpected(std::move(failure));
    }
};

std::expected<base::OrderedJson, DeskFailure> sign_in_desk(App& app, const std::string& server,
                                                           const std::string& email,
                                                           const base::SecretBuffer& password) {
    AppState& state = *app.state();
    auto enrollment = engine::load_enrollment(*state.engine);
    if (!enrollment) return std::unexpected(enrollment.error());
    if (*enrollment) {
        return std::unexpected(OwnerError::enrolled_as_engineer((*enrollment)->organization_name));
    }
    const std::string computer_name = base::local_computer_name();
    auto signed_in =
        desk::sign_in_on_server(server, email, password, computer_name, state.desk.desk_client);
    if (!signed_in) return std::unexpected(signed_in.error());

    const desk::DeskSession& session = signed_in->session;
    SignInUndo undo{app, session};
    if (auto saved = desk::save_desk_session(session, state.desk.desk_keyring); !saved) {
        return undo.fail(saved.error());
    }
    undo.saved = true;
    if (auto stored = set_desk_session(state, session.copy()); !stored) {
        return undo.fail(stored.error());
    }
    undo.in_slot = true;
    if (!lock_owner_window(app)) {
        return undo.fail(OwnerError(OwnerError::Kind::WindowFailed));
    }
    hide_popover(app);
    if (!show_owner_window(app)) {
        return undo.fail(OwnerError(OwnerError::Kind::WindowFailed));
    }
    return signed_in->account.to_json();
}

std::expected<base::OrderedJson, DeskFailure> account_of_desk(App& app) {
    AppState& state = *app.state();
    auto enrollment = engine::load_enrollment(*state.engine);
    if (!enrollment) return std::unexpected(enrollment.error());
    // An enrolled computer has no desk, whatever the keyring still holds.
    if (*enrollment) return nullptr;

    std::optional<desk::DeskSession> session;
    {
        auto slot = state.desk.desk_session.lock();
        if (!slot) return std::unexpected(DeskError(DeskError::Kind::SessionEnded));
        if (**slot) session = (**slot)->copy();
    }
    if (!session) {
        auto loaded = desk::load_desk_session(state.desk.desk_keyring, state.desk.desk_client);
        if (!loaded) return std::unexpected(loaded.error());
        if (!*loaded) return nullptr;
        session = std::move(**loaded);
        if (auto stored = set_desk_session(state, session->copy()); !stored) {
            return std::unexpected(stored.error());
        }
    }

    auto account = desk::fetch_current_account(*session);
    if (!account) {
        if (account.error().kind() != DeskError::Kind::SessionEnded) {
            return std::unexpected(account.error());
        }
        TRY(forget_desk_session(app));
        return nullptr;
    }
    return account->to_json();
}

}  // namespace

CommandResult desk_sign_in(App& app, CommandCall& call) {
    const PasswordArgumentWipe wipe(call);
    TRY(managed_state(app, call));
    const std::string server = TRY(read_string_argument(call, "server"));
    const std::string email = TRY(read_string_argument(call, "email"));
    const base::SecretBuffer password = TRY(take_password(call));
    return sign_in_desk(app, server, email, password);
}

CommandResult desk_account(App& app, AppState&, const CommandCall&) { return account_of_desk(app); }

CommandResult desk_sign_out(App& app, AppState& state, const CommandCall&) {
    const desk::DeskSession session = TRY(current_desk_session(state));
    // The desk is signed out here whatever the server answers.
    const auto ended = desk::end_session_on_server(session);
    TRY(forget_desk_session(app));
    if (!ended) record_problem(app, ended.error().user_text());
    show_popover(app);
    return nullptr;
}

}  // namespace app
