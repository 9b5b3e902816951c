#pragma once
// Readers of single JSON values for command arguments and the plan's
// argument and stored forms. Their messages follow one wording ("invalid type: string \"x\",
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
template <class T>
using Read = std::expected<T, std::string>;

// How a value that was not expected is named: "string \"x\"", "integer `5`",
// "floating point `1.5`", "null", "sequence", "map", …
[[nodiscard]] std::string describe(const Json& value);
[[nodiscard]] std::string invalid_type(const Json& value, std::string_view expected);
[[nodiscard]] std::string missing_field(std::string_view field);
[[nodiscard]] std::string invalid_length(std::size_t length, std::string_view expected);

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
