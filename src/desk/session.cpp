#include "desk/session.h"

#include "base/joined_text.h"
#include "base/strict_json.h"
#include "domain/product.h"
#include "platform/keyring.h"
#include "url/server_address.h"

namespace desk {
namespace {

// The keyring service the owner's session is kept under.
constexpr std::string_view kService = domain::kAppId;
constexpr std::string_view kUser = "desktop-session";
constexpr std::string_view kSignInPath = "/v1/desktop/sessions";

}  // namespace

std::shared_ptr<net::HttpsClient> build_desk_client(const DeskClientSettings& settings) {
    return std::make_shared<net::HttpsClient>(
        net::connections_for(settings.connections, settings.ca_pem),
        net::CallerSettings{.user_agent = std::string(domain::kProductUserAgent),
                            .timeout = kDeskTimeout});
}

std::string server_text(const DeskSession& session) { return url::origin_text(session.server); }

std::expected<net::Response, DeskError> read_desk_response(
    std::expected<net::Response, net::TransferFailure> outcome) {
    if (!outcome) {
        switch (outcome.error()) {
            case net::TransferFailure::BodyCut:
            case net::TransferFailure::TooLarge:
                return std::unexpected(DeskError(DeskError::Kind::UnexpectedResponse));
            case net::TransferFailure::Failed:
            case net::TransferFailure::TimedOut:
            case net::TransferFailure::Stopped:
                break;
        }
        return std::unexpected(DeskError(DeskError::Kind::Unreachable));
    }
    if (outcome->status >= 200 && outcome->status <= 299) return std::move(*outcome);
    if (outcome->status == 401 && outcome->final_path != kSignInPath) {
        return std::unexpected(DeskError(DeskError::Kind::SessionEnded));
    }
    const std::string_view body(reinterpret_cast<const char*>(outcome->body.data()),
                                outcome->body.size());
    const auto document = base::parse_strict(body);
    if (document && document->is_object()) {
        const auto detail = document->find("error");
        if (detail != document->end() && detail->is_object()) {
            const auto message = detail->find("message");
            if (message != detail->end() && message->is_string()) {
                return std::unexpected(DeskError::server(message->get<std::string>()));
            }
        }
    }
    return std::unexpected(DeskError(DeskError::Kind::UnexpectedResponse));
}

std::expected<net::Response, DeskError> send_desk_request(const DeskSession& session,
                                                          net::Method method, std::string_view path,
                                                          const base::SecretBuffer* json_body) {
    const net::Request request{.method = method,
                               .url = server_text(session) + std::string(path),
                               .bearer_token = &session.token,
                               .json_body = json_body};
    return read_desk_response(session.http->send(request));
}

DeskKeyring system_desk_keyring() {
    return {
        .read = []() -> std::expected<base::SecretBuffer, KeyringMiss> {
            auto password = platform::read_password(kService, kUser);
            if (password) return std::move(*password);
            return std::unexpected(password.error() == platform::KeyringError::NotFound
                                       ? KeyringMiss::NoEntry
                                       : KeyringMiss::Unavailable);
        },
        .store =
            [](const base::SecretBuffer& password) {
                return platform::store_password(
                           kService, kUser, base::joined<domain::kProductName, " owner session">,
                           password)
                    .has_value();
            },
        .remove =
            [] {
                auto removed = platform::delete_password(kService, kUser);
                return removed || removed.error() == platform::KeyringError::NotFound;
            },
    };
}

std::expected<std::optional<DeskSession>, DeskError> load_desk_session(
    const DeskKeyring& keyring, const DeskClientSettings& settings) {
    auto password = keyring.read();
    if (!password) {
        if (password.error() == KeyringMiss::NoEntry) return std::optional<DeskSession>();
        return std::unexpected(DeskError(DeskError::Kind::KeychainUnavailable));
    }
    const std::string_view text = password->text();
    const std::size_t line_end = text.find('\n');
    if (line_end != std::string_view::npos) {
        if (auto server = url::parse_server_address(text.substr(0, line_end))) {
            const auto token = text.substr(line_end + 1);
            return std::optional<DeskSession>(DeskSession{
                std::move(*server), base::SecretBuffer(token), build_desk_client(settings)});
        }
    }
    // A damaged entry: the desk counts as signed out once it is gone.
    if (!keyring.remove()) return std::unexpected(DeskError(DeskError::Kind::KeychainUnavailable));
    return std::optional<DeskSession>();
}

std::expected<void, DeskError> save_desk_session(const DeskSession& session,
                                                 const DeskKeyring& keyring) {
    base::SecretBuffer password(std::string_view(server_text(session)));
    password.append(std::string_view("\n"));
    password.append(session.token.text());
    if (!keyring.store(password)) {
        return std::unexpected(DeskError(DeskError::Kind::KeychainUnavailable));
    }
    return {};
}

std::expected<void, DeskError> delete_desk_session(const DeskKeyring& keyring) {
    if (!keyring.remove()) return std::unexpected(DeskError(DeskError::Kind::KeychainUnavailable));
    return {};
}

}  // namespace desk
