#pragma once
// joined<...>: texts joined at compile time into one constant, for texts
// built from a shared name ("Vostrel Halyx could not open its window.",
// "app.quenmarlo.agent.desktop") that must stay constants: views, C strings
// for GLib and libsecret, and answers of functions that give a string_view.
//
//   constexpr std::string_view kText = base::joined<domain::kProductName, " is here.">;
//
// Each part is a string literal or a constant char array. The result is a
// NUL-terminated char array of static storage, so it serves as a
// std::string_view and as a const char* alike; every distinct list of
// parts is one array.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace base {

// A template argument holding the characters of a literal or a constant
// char array, so that both can be given to joined as they are written.
template <std::size_t N>
struct TextPart {
    char chars[N]{};
    // Implicit on purpose: the argument is written as the literal itself.
    constexpr TextPart(const char (&text)[N]) { std::copy_n(text, N, chars); }
    [[nodiscard]] constexpr std::string_view view() const { return {chars, N - 1}; }
};

namespace detail {

template <TextPart... Parts>
struct JoinedText {
    char chars[(Parts.view().size() + ... + 0) + 1]{};
    constexpr JoinedText() {
        char* end = chars;
        for (const std::string_view part : {Parts.view()...}) {
            end = std::copy(part.begin(), part.end(), end);
        }
    }
};

template <TextPart... Parts>
inline constexpr JoinedText<Parts...> joined_text{};

}  // namespace detail

template <TextPart... Parts>
inline constexpr const auto& joined = detail::joined_text<Parts...>.chars;

}  // namespace base
