#include "desk/account.h"

#include <sodium.h>

#include "base/secret_json.h"
#include "base/strict_json.h"
#include "base/try.h"
#include "base/utf8.h"
#include "base/uuid_forms.h"
#include "url/server_address.h"
#include "url/url.h"

#ifndef HALYX_DESK_TOKEN_PREFIX
#define HALYX_DESK_TOKEN_PREFIX "vhdesk01_"
#endif

namespace desk {
namespace {

using nlohmann::json;

std::unexpected<DeskError> unexpected_answer() {
    return std::unexpected(DeskError(DeskError::Kind::UnexpectedResponse));
}

std::expected<json, DeskError> body_object(const net::Response& response) {
    auto document = base::parse_strict(std::string_view(
        reinterpret_cast<const char*>(response.body.data()), response.body.size()));
    if (!document || !document->is_object()) return unexpected_answer();
    return std::move(*document);
}

std::expected<std::string, DeskError> text_member(const json& object, std::string_view key) {
    auto text = base::get_string(object, key);
    if (!text) return unexpected_answer();
    return std::move(*text);
}

std::expected<std::string, DeskError> uuid_member(const json& object, std::string_view key) {
    const auto id = base::read_any_uuid_form(TRY(text_member(object, key)));
    if (!id) return unexpected_answer();
    return *id;
}

base::SecretBuffer sign_in_body(std::string_view email, const base::SecretBuffer& password,
                                std::string_view computer_name) {
    base::SecretBuffer body(std::string_view("{\"email\":"));
    base::append_json_string(body, email);
    body.append(std::string_view(",\"password\":"));
    base::append_json_string(body, password.text());
    body.append(std::string_view(",\"computer_name\":"));
    base::append_json_string(body, computer_name);
    body.append(std::string_view("}"));
    return body;
}

}  // namespace

std::string_view desk_token_prefix() {
    static_assert(sizeof(HALYX_DESK_TOKEN_PREFIX) == 10,
                  "the desk-token prefix has nine characters");
    return HALYX_DESK_TOKEN_PREFIX;
}

base::OrderedJson DeskAccount::to_json() const {
    base::OrderedJson out = base::OrderedJson::object();
    out["memberId"] = member_id;
    out["displayName"] = display_name;
    out["role"] = role;
    out["server"] = server;
    return out;
}

std::expected<SignedIn, DeskError> sign_in_on_server(std::string_view server_address,
                                                     std::string_view email,
                                                     const base::SecretBuffer& password,
                                                     std::string_view computer_name,
                                                     const DeskClientSettings& settings) {
    auto server = url::parse_server_address(server_address);
    if (!server) return std::unexpected(DeskError(DeskError::Kind::BadServerAddress));
    DeskSession session{std::move(*server), base::SecretBuffer(), build_desk_client(settings)};
    const base::SecretBuffer body =
        sign_in_body(base::trim_white_space(email), password, computer_name);
    const net::Request request{.method = net::Method::Post,
                               .url = server_text(session) + "/v1/desktop/sessions",
                               .json_body = &body};
    auto response = TRY(read_desk_response(session.http->send(request)));
    // The answer's text holds the token, and so do the parser's buffers.
    const base::WipeFreedMemory wipe_parser_copies;
    auto answer = body_object(response);
    if (!answer) return std::unexpected(answer.error());
    std::string* token = nullptr;
    if (auto found = answer->find("token"); found != answer->end() && found->is_string()) {
        token = found->get_ptr<std::string*>();
    }
    if (token == nullptr || !token->starts_with(desk_token_prefix())) {
        if (token != nullptr) sodium_memzero(token->data(), token->size());
        return unexpected_answer();
    }
    session.token = base::SecretBuffer(*token);
    sodium_memzero(token->data(), token->size());
    // One TRY per statement: GCC does not destroy the members already built
    // when a statement expression returns from inside an initializer.
    std::string member_id = TRY(uuid_member(*answer, "member_id"));
    std::string display_name = TRY(text_member(*answer, "display_name"));
    std::string role = TRY(text_member(*answer, "role"));
    DeskAccount account{.member_id = std::move(member_id),
                        .display_name = std::move(display_name),
                        .role = std::move(role),
                        .server = server_text(session)};
    return SignedIn{std::move(session), std::move(account)};
}

std::expected<DeskAccount, DeskError> fetch_current_account(const DeskSession& session) {
    const auto response = TRY(send_desk_request(session, net::Method::Get, "/v1/sessions/current"));
    const auto answer = TRY(body_object(response));
    const auto member = answer.find("member");
    if (member == answer.end() || !member->is_object()) return unexpected_answer();
    std::string member_id = TRY(uuid_member(*member, "id"));
    std::string display_name = TRY(text_member(*member, "display_name"));
    std::string role = TRY(text_member(*member, "role"));
    return DeskAccount{.member_id = std::move(member_id),
                       .display_name = std::move(display_name),
                       .role = std::move(role),
                       .server = server_text(session)};
}

std::expected<void, DeskError> end_session_on_server(const DeskSession& session) {
    const auto ended =
        send_desk_request(session, net::Method::Delete, "/v1/desktop/sessions/current");
    if (!ended && ended.error().kind() != DeskError::Kind::SessionEnded) {
        return std::unexpected(ended.error());
    }
    return {};
}

}  // namespace desk
