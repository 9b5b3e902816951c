#include "desk/desk_path.h"

#include <array>
#include <vector>

#include "base/uuid_forms.h"

namespace desk {
namespace {

constexpr std::string_view kUuid = "{uuid}";

// The pages after "/v1/", segment by segment.
constexpr std::array<std::string_view, 10> kAllowed = {
    "team",
    "audit",
    "audit/verify",
    "screenshots",
    "organization",
    "organization/key",
    "sessions/current",
    "screenshots/{uuid}/thumbnail",
    "screenshots/{uuid}/image",
    "members/{uuid}/day",
};

std::vector<std::string_view> segments_of(std::string_view text) {
    std::vector<std::string_view> segments;
    while (true) {
        const std::size_t slash = text.find('/');
        segments.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) return segments;
        text.remove_prefix(slash + 1);
    }
}

bool matches(std::string_view pattern, const std::vector<std::string_view>& segments) {
    const auto wanted = segments_of(pattern);
    if (wanted.size() != segments.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == kUuid) {
            if (!base::read_any_uuid_form(segments[i])) return false;
        } else if (wanted[i] != segments[i]) {
            return false;
        }
    }
    return true;
}

bool query_is_safe(std::string_view query) {
    for (const char c : query) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '#') return false;
    }
    return true;
}

}  // namespace

bool check_desk_path(std::string_view path) {
    constexpr std::string_view kPrefix = "/v1/";
    const std::size_t question = path.find('?');
    const std::string_view checked = path.substr(0, question);
    if (question != std::string_view::npos && !query_is_safe(path.substr(question + 1))) {
        return false;
    }
    if (!checked.starts_with(kPrefix) || checked.find_first_of("#%") != std::string_view::npos) {
        return false;
    }
    const auto segments = segments_of(checked.substr(kPrefix.size()));
    for (const auto pattern : kAllowed) {
        if (matches(pattern, segments)) return true;
    }
    return false;
}

std::optional<std::string> desk_url(const url::Url& server, std::string_view path) {
    const auto origin = server.origin();
    if (!origin || !check_desk_path(path)) return std::nullopt;
    const std::string text = *origin + std::string(path);
    const auto parsed = url::parse(text);
    if (!parsed || parsed->origin() != origin || !parsed->username.empty() ||
        !parsed->password.empty() || parsed->fragment) {
        return std::nullopt;
    }
    const std::size_t question = path.find('?');
    // The parser leaves an allowed path and a safe query as they are; any
    // difference means the text would reach another page than was checked.
    if (parsed->path != path.substr(0, question)) return std::nullopt;
    const std::optional<std::string> query =
        question == std::string_view::npos ? std::nullopt
                                           : std::optional<std::string>(path.substr(question + 1));
    if (parsed->query != query) return std::nullopt;
    return parsed->href();
}

}  // namespace desk
