#pragma once
// The owner desk's session: the server, the session token, and the HTTPS
// client every copy of the session shares. The agent only relays the owner
// window's reads; the token never leaves this process except as a bearer
// token to the session's own server.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_buffer.h"
#include "desk/errors.h"
#include "net/https_client.h"
#include "url/url.h"

namespace desk {

inline constexpr std::chrono::seconds kDeskTimeout{30};

// Where the desk's client sends: on the agent's one set of connections, or
// (tests) on connections of its own trusting a certificate in place of the
// system store.
struct DeskClientSettings {
    std::optional<std::string> ca_pem;
    std::shared_ptr<net::HttpsConnections> connections{};
};

// The desk's HTTPS client, with the desk's own time-out and user agent; the
// owner window's parallel reads share it, each on a connection of its own.
[[nodiscard]] std::shared_ptr<net::HttpsClient> build_desk_client(
    const DeskClientSettings& settings = {});

struct DeskSession {
    url::Url server;  // an https origin
    base::SecretBuffer token;
    std::shared_ptr<net::HttpsClient> http;

    // A copy with a token buffer of its own, wiped when the copy goes.
    [[nodiscard]] DeskSession copy() const {
        return DeskSession{server, base::SecretBuffer(token.bytes()), http};
    }
};

// The server's origin without the final "/": "https://host[:port]".
[[nodiscard]] std::string server_text(const DeskSession& session);

// Sends `method path` with the session's token; the path is appended to the
// server text as it is (desk paths start with "/v1/"). The answer is checked
// as every desk answer is: no answer is Unreachable, an answer that breaks
// off or passes the body limit (net::kDefaultBodyLimit here) is
// UnexpectedResponse, 2xx comes back, a 401
// anywhere but the sign-in call ends the session, any other status gives
// the server's message or UnexpectedResponse.
[[nodiscard]] std::expected<net::Response, DeskError> send_desk_request(
    const DeskSession& session, net::Method method, std::string_view path,
    const base::SecretBuffer* json_body = nullptr);

// The answer check alone, for a transfer already made.
[[nodiscard]] std::expected<net::Response, DeskError> read_desk_response(
    std::expected<net::Response, net::TransferFailure> outcome);

// The keyring entry "desktop-session" of the service "app.quenmarlo.agent":
// "<server text>\n<token>". The operations are passed in so that tests can
// use a real keyring or count calls.
enum class KeyringMiss { NoEntry, Unavailable };

struct DeskKeyring {
    std::function<std::expected<base::SecretBuffer, KeyringMiss>()> read;
    std::function<bool(const base::SecretBuffer&)> store;
    std::function<bool()> remove;  // no entry counts as removed
};

// The Secret Service keyring.
[[nodiscard]] DeskKeyring system_desk_keyring();

// None when no session is kept; a damaged entry is removed and counts as
// none. KeychainUnavailable when the keyring cannot be read.
[[nodiscard]] std::expected<std::optional<DeskSession>, DeskError> load_desk_session(
    const DeskKeyring& keyring, const DeskClientSettings& settings = {});
[[nodiscard]] std::expected<void, DeskError> save_desk_session(const DeskSession& session,
                                                               const DeskKeyring& keyring);
[[nodiscard]] std::expected<void, DeskError> delete_desk_session(const DeskKeyring& keyring);

}  // namespace desk
