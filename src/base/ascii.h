#pragma once
// ASCII letter case, as protocols and formats define it: only A to Z fold,
// whatever the process's locale (GTK sets the desktop's), so a header name,
// a policy directive or a window's class compares the same everywhere.
#include <cstddef>
#include <string_view>

namespace base {

[[nodiscard]] constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace base
