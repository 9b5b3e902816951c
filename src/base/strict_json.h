#pragma once
// Strict reading of JSON text, for answers from the server and for command
// arguments.
//
// nlohmann-json on its own lets a later duplicate key silently replace an
// earlier one and hands out 5.0 or 1e3 where an integer is wanted. Here a
// duplicate key refuses the whole text, each number keeps the kind it was
// written as (integer or not), and the typed getters below refuse a fraction,
// an exponent or a value outside the target type instead of converting it.
//
// Every error names the key (or the caller's name for a value) so that a
// decoder can pass the message on unchanged.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace base {

enum class JsonErrorKind {
    Syntax,        // not JSON: bad token, invalid UTF-8, trailing text, number overflow
    DuplicateKey,  // an object names the same key twice
    TooDeep,       // objects and arrays nested deeper than kMaxJsonDepth
    MissingKey,    // a required key is absent
    WrongType,     // a value of another JSON type than the one asked for
    NotInteger,    // a number written with a fraction or an exponent
    OutOfRange,    // an integer outside the range of the target type
};

struct JsonError {
    JsonErrorKind kind;
    std::string message;
};

// Nesting beyond this is refused while reading, so that no later recursive
// walk over a document from outside can exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The document in `text`, which must be exactly one JSON value (surrounding
// white space allowed). Fails with Syntax, DuplicateKey or TooDeep.
//
// Integers stay integers (unsigned when written without a sign, signed when
// negative); a number with a fraction or exponent, or an integer too large
// for 64 bits, stays a floating-point number, which the integer getters
// refuse.
[[nodiscard]] std::expected<nlohmann::json, JsonError> parse_strict(std::string_view text);

// Conversions of one value; `name` only serves the error message, e.g.
// "ids[2]". Each fails with WrongType, and the integer ones also with
// NotInteger or OutOfRange.
[[nodiscard]] std::expected<std::uint8_t, JsonError> as_u8(const nlohmann::json& value,
                                                           std::string_view name);
[[nodiscard]] std::expected<std::uint32_t, JsonError> as_u32(const nlohmann::json& value,
                                                             std::string_view name);
[[nodiscard]] std::expected<std::uint64_t, JsonError> as_u64(const nlohmann::json& value,
                                                             std::string_view name);
[[nodiscard]] std::expected<std::int64_t, JsonError> as_i64(const nlohmann::json& value,
                                                            std::string_view name);
[[nodiscard]] std::expected<bool, JsonError> as_bool(const nlohmann::json& value,
                                                     std::string_view name);
[[nodiscard]] std::expected<std::string, JsonError> as_string(const nlohmann::json& value,
                                                              std::string_view name);

// The member `key` of the object `obj`, converted as above. Fail with
// MissingKey when the key is absent, and with WrongType when `obj` is not an
// object.
[[nodiscard]] std::expected<std::uint32_t, JsonError> get_u32(const nlohmann::json& obj,
                                                              std::string_view key);
[[nodiscard]] std::expected<std::uint64_t, JsonError> get_u64(const nlohmann::json& obj,
                                                              std::string_view key);
[[nodiscard]] std::expected<std::int64_t, JsonError> get_i64(const nlohmann::json& obj,
                                                             std::string_view key);
[[nodiscard]] std::expected<bool, JsonError> get_bool(const nlohmann::json& obj,
                                                      std::string_view key);
[[nodiscard]] std::expected<std::string, JsonError> get_string(const nlohmann::json& obj,
                                                               std::string_view key);
// A nested object or array, borrowed from `obj` (never null on success).
[[nodiscard]] std::expected<const nlohmann::json*, JsonError> get_object(const nlohmann::json& obj,
                                                                         std::string_view key);
[[nodiscard]] std::expected<const nlohmann::json*, JsonError> get_array(const nlohmann::json& obj,
                                                                        std::string_view key);

// As the getters above, but an absent key and an explicit null both give
// none: servers write an unset field either way.
[[nodiscard]] std::expected<std::optional<std::uint32_t>, JsonError> get_optional_u32(
    const nlohmann::json& obj, std::string_view key);
[[nodiscard]] std::expected<std::optional<std::int64_t>, JsonError> get_optional_i64(
    const nlohmann::json& obj, std::string_view key);
[[nodiscard]] std::expected<std::optional<bool>, JsonError> get_optional_bool(
    const nlohmann::json& obj, std::string_view key);
[[nodiscard]] std::expected<std::optional<std::string>, JsonError> get_optional_string(
    const nlohmann::json& obj, std::string_view key);

}  // namespace base
