#pragma once
// Reading the records of server answers. A record may come as a JSON object
// (keys matched exactly, unknown keys skipped) or as an array of its fields
// in declaration order; both forms are accepted wherever a record is read.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "api/error.h"
#include "base/strict_json.h"

namespace api {

// The field `key` of a record, or its element `index` when the record is an
// array, which must then hold exactly `arity` elements. MissingKey when
// absent, WrongType when the record is neither object nor array or an array
// of another length.
[[nodiscard]] std::expected<const nlohmann::json*, base::JsonError> record_field(
    const nlohmann::json& record, std::string_view key, std::size_t index, std::size_t arity);

// As record_field, but an absent key (object form) is none.
[[nodiscard]] std::expected<const nlohmann::json*, base::JsonError> optional_record_field(
    const nlohmann::json& record, std::string_view key, std::size_t index, std::size_t arity);

// The server's error body {"error": {"code": …, "message": …}} (either
// record also in array form); none when the text is not one.
[[nodiscard]] std::optional<ErrorDetail> decode_error_body(std::string_view text);

}  // namespace api
