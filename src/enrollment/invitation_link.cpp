#include "enrollment/invitation_link.h"

#include <optional>

#include "base/utf8.h"
#include "url/server_address.h"

namespace enrollment {
namespace {

constexpr std::string_view kDeepLinkScheme = "quenmarlo";
constexpr std::size_t kTokenLength = 43;

// The URL parser drops C0 controls at either end of its input as it drops
// blanks, so "\0https://…" would read as the link itself. No invitation
// carries a NUL or another control character there: such a text is refused
// instead of being taken for a link it is not. White space is trimmed first.
std::optional<std::string_view> trimmed_link_text(std::string_view text) {
    const std::string_view trimmed = base::trim_white_space(text);
    const auto is_control = [](char c) { return static_cast<unsigned char>(c) < 0x20; };
    if (!trimmed.empty() && (is_control(trimmed.front()) || is_control(trimmed.back()))) {
        return std::nullopt;
    }
    return trimmed;
}

std::expected<InvitationLink, LinkProblem> parse_deep_link(const url::Url& link) {
    // The host is compared as written: an opaque host keeps its case.
    if (!link.host || *link.host != "enroll") return std::unexpected(LinkProblem::Missing);
    const auto server_text = url::query_value(link, "server");
    if (!server_text || !trimmed_link_text(*server_text)) {
        return std::unexpected(LinkProblem::Missing);
    }
    auto server = url::parse_server_address(*server_text);
    if (!server) {
        return std::unexpected(server.error() == url::AddressProblem::NotHttps
                                   ? LinkProblem::NotHttps
                                   : LinkProblem::Missing);
    }
    auto token = url::query_value(link, "token");
    if (!token) return std::unexpected(LinkProblem::Missing);
    if (!is_invitation_token(*token)) return std::unexpected(LinkProblem::Incomplete);
    return InvitationLink{std::move(*server), std::move(*token)};
}

std::expected<InvitationLink, LinkProblem> parse_join_link(const url::Url& link) {
    if (!link.username.empty() || !link.password.empty()) {
        return std::unexpected(LinkProblem::Missing);
    }
    if (!link.host || link.host->empty()) return std::unexpected(LinkProblem::Missing);
    if (link.scheme != "https") return std::unexpected(LinkProblem::NotHttps);
    const auto origin = link.origin();
    auto server = origin ? url::parse(*origin) : std::unexpected(url::UrlError::Invalid);
    if (!server) return std::unexpected(LinkProblem::Missing);

    // "/join/<token>", then nothing but slashes.
    std::string_view path = link.path;
    if (!path.starts_with("/join/")) return std::unexpected(LinkProblem::Missing);
    path.remove_prefix(6);
    const std::size_t slash = path.find('/');
    const std::string_view token = path.substr(0, slash);
    if (slash != std::string_view::npos &&
        path.substr(slash).find_first_not_of('/') != std::string_view::npos) {
        return std::unexpected(LinkProblem::Missing);
    }
    if (!is_invitation_token(token)) return std::unexpected(LinkProblem::Incomplete);
    return InvitationLink{std::move(*server), std::string(token)};
}

}  // namespace

std::string LinkProblem::user_text() const {
    switch (kind) {
        case Kind::Missing:
            return "Paste the full invitation link you received.";
        case Kind::NotHttps:
            return "The invitation must use a secure https server address.";
        case Kind::Incomplete:
            return "The invitation code is incomplete. Copy the whole link again.";
    }
    return "Paste the full invitation link you received.";
}

bool is_invitation_token(std::string_view token) {
    if (token.size() != kTokenLength) return false;
    for (const char c : token) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

std::expected<InvitationLink, LinkProblem> parse_invitation_link(std::string_view text) {
    const auto trimmed = trimmed_link_text(text);
    if (!trimmed) return std::unexpected(LinkProblem::Missing);
    const auto link = url::parse(*trimmed);
    if (!link) return std::unexpected(LinkProblem::Missing);
    if (link->scheme == kDeepLinkScheme) return parse_deep_link(*link);
    return parse_join_link(*link);
}

}  // namespace enrollment
