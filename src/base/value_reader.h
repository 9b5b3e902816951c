#pragma once
// Readers of single JSON values for command arguments and the plan's
// argument and stored forms. Their errors read in one wording ("invalid type: string \"x\",
// expected u32", "unknown variant `rest`, expected one of `work`, `meal`, `personal`"), which the
// commands pass on inside their argument errors. Server answers are read with base/strict_json.h
// instead, whose messages name the key.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace base::reader {

using Json = nlohmann::json;

// Why a value was refused: what kind of mismatch, what was given and what
// was expected. user_text() is the reason as the commands pass it on.
struct ValueError {
    enum class Kind {
        InvalidType,     // "invalid type: <given>, expected <expected>"
        InvalidValue,    // "invalid value: <given>, expected <expected>"
        InvalidLength,   // "invalid length <given>, expected <expected>"
        UnknownVariant,  // "unknown variant `<given>`, expected <expected>"
        MissingField,    // "missing field `<expected>`"
    };
    Kind kind = Kind::InvalidType;
    std::string given;     // the value described, a length or a variant's word
    std::string expected;  // what would have been read, or the missing field

    [[nodiscard]] std::string user_text() const;
    bool operator==(const ValueError&) const = default;
};

template <class T>
using Read = std::expected<T, ValueError>;

// How a value that was not expected is named: "string \"x\"", "integer `5`",
// "floating point `1.5`", "null", "sequence", "map", …
[[nodiscard]] std::string describe(const Json& value);
[[nodiscard]] ValueError invalid_type(const Json& value, std::string_view expected);
// A value of the right type that is not one of those expected.
[[nodiscard]] ValueError invalid_value(const Json& value, std::string_view expected);
[[nodiscard]] ValueError invalid_length(std::size_t length, std::string_view expected);
// `expected` names the variants as the reader lists them ("one of `a`, `b`").
[[nodiscard]] ValueError unknown_variant(std::string_view word, std::string_view expected);
[[nodiscard]] ValueError missing_field(std::string_view field);

[[nodiscard]] Read<std::uint8_t> read_u8(const Json& value);
[[nodiscard]] Read<std::uint32_t> read_u32(const Json& value);
[[nodiscard]] Read<std::int32_t> read_i32(const Json& value);
[[nodiscard]] Read<std::int64_t> read_i64(const Json& value);
// Any JSON number, integer or not.
[[nodiscard]] Read<double> read_f64(const Json& value);
[[nodiscard]] Read<std::string> read_string(const Json& value);
[[nodiscard]] Read<bool> read_bool(const Json& value);

// A name out of `names` given as a string, or as an object whose only member
// has that name as key and null as value; answers its index.
[[nodiscard]] Read<std::size_t> read_name(const Json& value,
                                          std::span<const std::string_view> names);

}  // namespace base::reader
