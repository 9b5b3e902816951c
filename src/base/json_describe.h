#pragma once
// How a JSON value that was not expected is named in an argument or reading
// error: "string \"x\"", "integer `5`", "floating point `1.5`", "boolean
// `true`", "null", "sequence", "map". The one describer for every reader of
// outside JSON (plan forms, command arguments).
#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base/json_text.h"

namespace base {

namespace detail {

// A float as the readers' messages print it: always with a fraction or an
// exponent, so that 2.0 does not read as the integer 2.
inline std::string describe_float(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace detail

// Works for nlohmann::json and base::OrderedJson alike. A string is quoted as
// JSON writes it (json_text); invalid UTF-8 in it is replaced rather than
// failing.
template <class Json>
[[nodiscard]] std::string describe_json(const Json& value) {
    using Type = typename Json::value_t;
    switch (value.type()) {
        case Type::null:
            return "null";
        case Type::boolean:
            return fmt::format("boolean `{}`", value.template get<bool>() ? "true" : "false");
        case Type::number_integer:
            return fmt::format("integer `{}`", value.template get<std::int64_t>());
        case Type::number_unsigned:
            return fmt::format("integer `{}`", value.template get<std::uint64_t>());
        case Type::number_float:
            return fmt::format("floating point `{}`",
                               detail::describe_float(value.template get<double>()));
        case Type::string:
            return fmt::format("string {}", json_text(Json(value.template get<std::string>())));
        case Type::array:
            return "sequence";
        case Type::object:
            return "map";
        case Type::binary:
        case Type::discarded:
            return "value";
    }
    return "value";
}

}  // namespace base
