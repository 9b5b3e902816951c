#include "base/uuid_forms.h"

#include "base/ascii.h"
#include "base/uuid.h"

namespace base {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<std::string> read_any_uuid_form(std::string_view text) {
    constexpr std::string_view kUrnPrefix = "urn:uuid:";
    if (starts_with_ignoring_case(text, kUrnPrefix)) {
        text.remove_prefix(kUrnPrefix.size());
        return text.size() == 36 ? canonical_uuid(text) : std::nullopt;
    }
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() == 32) {
        if (text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            return std::nullopt;
        }
        std::string hyphenated;
        for (std::size_t i = 0; i < 32; ++i) {
            if (i == 8 || i == 12 || i == 16 || i == 20) hyphenated += '-';
            hyphenated += text[i];
        }
        return canonical_uuid(hyphenated);
    }
    return canonical_uuid(text);
}

}  // namespace base
