#pragma once
// Invitation links: "https://host/join/<token>" or
// "quenmarlo://enroll?server=<https address>&token=<token>".
#include <expected>
#include <string>
#include <string_view>

#include "url/url.h"

namespace enrollment {

// Why a text is not a usable invitation link. Each kind is also a problem
// of its own (LinkProblem::Missing), which stands wherever the problem is
// expected.
struct LinkProblem {
    // The values are fixed: the front end and the log know them by number.
    enum class Kind {
        Missing = 0,
        NotHttps = 1,
        Incomplete = 2,
    };
    Kind kind;

    static const LinkProblem Missing;
    static const LinkProblem NotHttps;
    static const LinkProblem Incomplete;

    [[nodiscard]] std::string user_text() const;
    bool operator==(const LinkProblem&) const = default;
};

inline constexpr LinkProblem LinkProblem::Missing{Kind::Missing};
inline constexpr LinkProblem LinkProblem::NotHttps{Kind::NotHttps};
inline constexpr LinkProblem LinkProblem::Incomplete{Kind::Incomplete};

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
