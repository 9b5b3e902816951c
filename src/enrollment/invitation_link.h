#pragma once
// Invitation links: "https://host/join/<token>" or
// "quenmarlo://enroll?server=<https address>&token=<token>".
#include <expected>
#include <string>
#include <string_view>

#include "url/url.h"

namespace enrollment {

// Why a text is not a usable invitation link. The values are fixed: the
// front end and the log know them by number.
enum class LinkProblem {
    Missing = 0,
    NotHttps = 1,
    Incomplete = 2,
};

[[nodiscard]] std::string_view user_text(LinkProblem problem);

struct InvitationLink {
    url::Url server;  // an https origin; server.href() ends with "/"
    std::string token;
};

// The checks run in a fixed order and the first failing one decides: an
// http link with a good path is NotHttps, an https link with a bad path is
// Missing whatever its token.
[[nodiscard]] std::expected<InvitationLink, LinkProblem> parse_invitation_link(
    std::string_view text);

// Exactly 43 bytes of A-Z, a-z, 0-9, "-" and "_".
[[nodiscard]] bool is_invitation_token(std::string_view token);

}  // namespace enrollment
