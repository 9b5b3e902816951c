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

// Each TRY names its result afresh, so that a TRY inside another's
// expression does not shadow the outer one's.
#define HALYX_TRY_JOIN_(a, b) a##b
#define HALYX_TRY_NAME_(n) HALYX_TRY_JOIN_(halyx_try_result_, n)
#define TRY(...) HALYX_TRY_(HALYX_TRY_NAME_(__COUNTER__), __VA_ARGS__)
#define HALYX_TRY_(result, ...)                                \
    __extension__({                                            \
        auto&& result = (__VA_ARGS__);                         \
        if (!result.has_value()) [[unlikely]]                  \
            return std::unexpected(std::move(result).error()); \
        ::base::detail::take_value(std::move(result));         \
    })
