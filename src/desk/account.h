#pragma once
// Signing the desk in and out on the server, and asking who is signed in.
// The local half (keyring, the application's slot, windows) is the
// caller's.
#include <expected>
#include <string>
#include <string_view>

#include "base/ordered_json.h"
#include "base/secret_buffer.h"
#include "desk/session.h"

namespace desk {

// The prefix the organization's server puts at the start of every desk
// session token (nine ASCII characters ending in "_"); a build setting, so
// that it matches the server the agent is built for.
[[nodiscard]] std::string_view desk_token_prefix();

struct DeskAccount {
    std::string member_id;  // lower-case hyphenated
    std::string display_name;
    std::string role;
    std::string server;  // the origin without the final "/"

    // {memberId, displayName, role, server}
    [[nodiscard]] base::OrderedJson to_json() const;
};

struct SignedIn {
    DeskSession session;
    DeskAccount account;
};

// POST "/v1/desktop/sessions" with {email, password, computer_name}: the
// e-mail trimmed of white space, the password as given. The body is written
// into a wiped buffer and sent from it. BadServerAddress for an address that
// is not https; the server's message for a refusal (a 401 included).
[[nodiscard]] std::expected<SignedIn, DeskError> sign_in_on_server(
    std::string_view server, std::string_view email, const base::SecretBuffer& password,
    std::string_view computer_name, const DeskClientSettings& settings = {});

// GET "/v1/sessions/current".
[[nodiscard]] std::expected<DeskAccount, DeskError> fetch_current_account(
    const DeskSession& session);

// DELETE "/v1/desktop/sessions/current"; a session the server no longer
// knows counts as ended.
[[nodiscard]] std::expected<void, DeskError> end_session_on_server(const DeskSession& session);

}  // namespace desk
