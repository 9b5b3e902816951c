#include "updates/version.h"

#include <charconv>

namespace updates {

std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
    std::vector<std::uint64_t> parts;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 18 ||
            part.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

bool is_newer_version(std::string_view candidate, std::string_view running) {
    const auto a = parse_version(candidate);
    const auto b = parse_version(running);
    if (!a || !b) return false;
    for (std::size_t i = 0; i < std::max(a->size(), b->size()); ++i) {
        const std::uint64_t left = i < a->size() ? (*a)[i] : 0;
        const std::uint64_t right = i < b->size() ? (*b)[i] : 0;
        if (left != right) return left > right;
    }
    return false;
}

}  // namespace updates
