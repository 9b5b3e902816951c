#pragma once
// TRY(expr): evaluates an expression giving std::expected<T, E>; on failure
// returns its error from the enclosing function, otherwise yields the value
// (or nothing, for std::expected<void, E>). The enclosing function must
// return a std::expected whose error type E converts to.
//
// A GCC statement expression under __extension__, so that -Wpedantic stays
// quiet. The value is moved out, so TRY(f()) on a temporary costs no copy.
//
// Use it as a statement or a whole initializer, never twice inside one
// aggregate or argument list: when a statement expression returns from the
// middle of an initializer, GCC does not destroy what it already built.
#include <expected>
#include <type_traits>
#include <utility>

namespace base::detail {

// The value of a successful expected, moved out; void for expected<void, E>.
template <typename Expected>
decltype(auto) take_value(Expected&& result) {
    using Value = typename std::remove_cvref_t<Expected>::value_type;
    if constexpr (std::is_void_v<Value>) {
        return;
    } else {
        return std::move(*result);
    }
}

}  // namespace base::detail

#define TRY(...)                                                          \
    __extension__({                                                       \
        auto&& halyx_try_result_ = (__VA_ARGS__);                         \
        if (!halyx_try_result_.has_value()) [[unlikely]]                  \
            return std::unexpected(std::move(halyx_try_result_).error()); \
        ::base::detail::take_value(std::move(halyx_try_result_));         \
    })
