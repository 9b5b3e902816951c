// The URL rules' basic parser for an absolute URL without a base: scheme,
// authority (credentials, host, port), path with dot segments, query and
// fragment, each percent-encoded with its own set.
#include "url/url.h"

#include <array>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "url/host.h"
#include "url/text.h"

namespace url {
namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

const SpecialScheme* special_scheme(std::string_view scheme) {
    for (const auto& special : kSpecialSchemes) {
        if (special.name == scheme) return &special;
    }
    return nullptr;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// What the rules do to the input before parsing: C0 controls and blanks
// off both ends, tabs and line breaks removed everywhere.
std::string preprocess(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
    }
    return out;
}

bool is_single_dot(std::string_view segment) {
    return segment == "." || base::equal_ignoring_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
    return segment == ".." || base::equal_ignoring_case(segment, ".%2e") ||
           base::equal_ignoring_case(segment, "%2e.") ||
           base::equal_ignoring_case(segment, "%2e%2e");
}

bool is_path_separator(char c, bool special) { return c == '/' || (special && c == '\\'); }

// The list path that starts at `text` (after its leading separator, if
// any), up to the query or fragment; answers how many bytes it used.
std::size_t parse_list_path(std::string_view text, bool special,
                            std::vector<std::string>& segments) {
    std::string buffer;
    std::size_t at = 0;
    while (true) {
        const bool at_end = at == text.size() || text[at] == '?' || text[at] == '#';
        const bool separator = !at_end && is_path_separator(text[at], special);
        if (at_end || separator) {
            if (is_double_dot(buffer)) {
                if (!segments.empty()) segments.pop_back();
                if (!separator) segments.emplace_back();
            } else if (is_single_dot(buffer)) {
                if (!separator) segments.emplace_back();
            } else {
                segments.push_back(buffer);
            }
            buffer.clear();
            if (at_end) return at;
        } else {
            percent_encode_into(buffer, text.substr(at, 1), EncodeSet::Path);
        }
        ++at;
    }
}

std::string join_segments(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& segment : segments) {
        out += '/';
        out += segment;
    }
    return out;
}

// Reads the authority that ends at the first separator, "?" or "#": the
// credentials before its last "@", the host and the port. Answers how many
// bytes it used, or none when the rules refuse it.
std::optional<std::size_t> parse_authority(std::string_view text, const SpecialScheme* special,
                                           Url& url) {
    std::size_t end = 0;
    while (end < text.size() && !is_path_separator(text[end], special != nullptr) &&
           text[end] != '?' && text[end] != '#') {
        ++end;
    }
    std::string_view authority = text.substr(0, end);
    const std::size_t at_sign = authority.rfind('@');
    // A file host takes no credentials ("@" is no host character there).
    if (at_sign != std::string_view::npos && special != nullptr && special->name == "file") {
        return std::nullopt;
    }
    if (at_sign != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at_sign);
        const std::size_t colon = credentials.find(':');
        percent_encode_into(url.username, credentials.substr(0, colon), EncodeSet::Userinfo);
        if (colon != std::string_view::npos) {
            percent_encode_into(url.password, credentials.substr(colon + 1), EncodeSet::Userinfo);
        }
        authority.remove_prefix(at_sign + 1);
        if (authority.empty()) return std::nullopt;
    }
    bool inside_brackets = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[') inside_brackets = true;
        if (authority[i] == ']') inside_brackets = false;
        if (authority[i] == ':' && !inside_brackets) {
            colon = i;
            break;
        }
    }
    const std::string_view host_text = authority.substr(0, colon);
    if (colon != std::string_view::npos && host_text.empty()) return std::nullopt;
    const bool is_file = special != nullptr && special->name == "file";
    if (special != nullptr && !is_file && host_text.empty()) return std::nullopt;
    if (is_file && colon != std::string_view::npos) return std::nullopt;
    auto host = parse_host(host_text, special == nullptr);
    if (!host) return std::nullopt;
    if (is_file && *host == "localhost") host->clear();
    url.host = std::move(*host);
    if (colon != std::string_view::npos) {
        const std::string_view port_text = authority.substr(colon + 1);
        std::uint32_t port = 0;
        for (const char c : port_text) {
            if (!is_ascii_digit(c)) return std::nullopt;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            if (port > 65535) return std::nullopt;
        }
        const bool is_default = special != nullptr && special->default_port == port;
        if (!port_text.empty() && !is_default) url.port = static_cast<std::uint16_t>(port);
    }
    return end;
}

}  // namespace

bool Url::is_special() const { return special_scheme(scheme) != nullptr; }

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += '@';
        }
        out += *host;
        if (port) out += ':' + std::to_string(*port);
    } else if (path.starts_with("//")) {
        // Without this a path like "//x" would read back as an authority.
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<std::string> Url::origin() const {
    const auto* special = special_scheme(scheme);
    if (special == nullptr || special->name == "file" || !host) return std::nullopt;
    std::string out = scheme + "://" + *host;
    if (port) out += ':' + std::to_string(*port);
    return out;
}

std::expected<Url, UrlError> parse(std::string_view text) {
    if (!base::is_utf8(text)) return std::unexpected(UrlError::NotUtf8);
    const std::string input = preprocess(text);
    std::string_view rest = input;

    Url url;
    std::size_t scheme_end = 0;
    if (rest.empty() || !is_ascii_alpha(rest[0])) return std::unexpected(UrlError::Invalid);
    while (scheme_end < rest.size() &&
           (is_ascii_alpha(rest[scheme_end]) || is_ascii_digit(rest[scheme_end]) ||
            rest[scheme_end] == '+' || rest[scheme_end] == '-' || rest[scheme_end] == '.')) {
        ++scheme_end;
    }
    if (scheme_end == rest.size() || rest[scheme_end] != ':') {
        return std::unexpected(UrlError::Invalid);
    }
    for (std::size_t i = 0; i < scheme_end; ++i) url.scheme += base::ascii_lower(rest[i]);
    rest.remove_prefix(scheme_end + 1);
    const SpecialScheme* special = special_scheme(url.scheme);
    const bool is_special = special != nullptr;

    if (is_special) {
        // Special schemes take any run of slashes and backslashes, or none,
        // before the authority; file takes an authority only after two.
        const bool is_file = special->name == "file";
        const bool has_authority =
            !is_file || (rest.size() >= 2 && is_path_separator(rest[0], true) &&
                         is_path_separator(rest[1], true));
        if (is_file && has_authority) {
            rest.remove_prefix(2);
        } else if (!is_file) {
            while (!rest.empty() && is_path_separator(rest[0], true)) rest.remove_prefix(1);
        }
        if (has_authority) {
            const auto used = parse_authority(rest, special, url);
            if (!used) return std::unexpected(UrlError::Invalid);
            rest.remove_prefix(*used);
        } else {
            url.host = "";
        }
        if (!rest.empty() && is_path_separator(rest[0], true)) rest.remove_prefix(1);
        std::vector<std::string> segments;
        rest.remove_prefix(parse_list_path(rest, true, segments));
        url.path = join_segments(segments);
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto used = parse_authority(rest, nullptr, url);
        if (!used) return std::unexpected(UrlError::Invalid);
        rest.remove_prefix(*used);
        if (!rest.empty() && rest[0] != '?' && rest[0] != '#') {
            if (rest[0] == '/') rest.remove_prefix(1);
            std::vector<std::string> segments;
            rest.remove_prefix(parse_list_path(rest, false, segments));
            url.path = join_segments(segments);
        }
    } else if (rest.starts_with("/")) {
        rest.remove_prefix(1);
        std::vector<std::string> segments;
        rest.remove_prefix(parse_list_path(rest, false, segments));
        url.path = join_segments(segments);
    } else {
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != '?' && rest[end] != '#') ++end;
        percent_encode_into(url.path, rest.substr(0, end), EncodeSet::C0Control);
        rest.remove_prefix(end);
    }

    if (!rest.empty() && rest[0] == '?') {
        rest.remove_prefix(1);
        const std::size_t end = rest.find('#');
        url.query.emplace();
        percent_encode_into(*url.query, rest.substr(0, end),
                            is_special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    if (!rest.empty() && rest[0] == '#') {
        url.fragment.emplace();
        percent_encode_into(*url.fragment, rest.substr(1), EncodeSet::Fragment);
    }
    return url;
}

}  // namespace url
