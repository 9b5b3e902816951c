#include "app/commands/args.h"

#include <fmt/format.h>

#include <limits>

namespace app {

namespace {

std::string invalid_type(const shell::Json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected);
}

std::string format_float(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

Arg<const shell::Json*> lookup_argument(const shell::CommandCall& call, std::string_view key) {
    if (call.raw_body) {
        return std::unexpected(argument_error(
            call.name, key,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                        "payload",
                        call.name, key)));
    }
    const std::string k(key);
    if (!call.args.is_object() || !call.args.contains(k)) {
        return std::unexpected(argument_error(
            call.name, key, fmt::format("command {} missing required key {}", call.name, key)));
    }
    return &call.args.at(k);
}

std::string describe_unexpected(const shell::Json& value) {
    switch (value.type()) {
        case shell::Json::value_t::null: return "null";
        case shell::Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>() ? "true" : "false");
        case shell::Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case shell::Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case shell::Json::value_t::number_float:
            return fmt::format("floating point `{}`", format_float(value.get<double>()));
        case shell::Json::value_t::string:
            return fmt::format("string {}", shell::Json(value.get<std::string>()).dump());
        case shell::Json::value_t::array: return "sequence";
        case shell::Json::value_t::object: return "map";
        default: return "value";
    }
}

Arg<std::int64_t> read_ms_argument(const shell::CommandCall& call, std::string_view key) {
    auto value = lookup_argument(call, key);
    if (!value) return std::unexpected(value.error());
    const shell::Json& v = **value;
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(u);
        }
        return std::unexpected(argument_error(
            call.name, key, fmt::format("invalid value: integer `{}`, expected i64", u)));
    }
    return std::unexpected(argument_error(call.name, key, invalid_type(v, "i64")));
}

Arg<std::string> read_string_argument(const shell::CommandCall& call, std::string_view key) {
    auto value = lookup_argument(call, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) {
        return std::unexpected(argument_error(call.name, key, invalid_type(**value, "a string")));
    }
    return (*value)->get<std::string>();
}

Arg<bool> read_bool_argument(const shell::CommandCall& call, std::string_view key) {
    auto value = lookup_argument(call, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_boolean()) {
        return std::unexpected(argument_error(call.name, key, invalid_type(**value, "a boolean")));
    }
    return (*value)->get<bool>();
}

Arg<double> read_f64_argument(const shell::CommandCall& call, std::string_view key) {
    auto value = lookup_argument(call, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_number()) {
        return std::unexpected(argument_error(call.name, key, invalid_type(**value, "f64")));
    }
    return (*value)->get<double>();
}

Arg<std::size_t> read_enum_argument(const shell::CommandCall& call, std::string_view key,
                                    std::span<const std::string_view> words) {
    auto value = lookup_argument(call, key);
    if (!value) return std::unexpected(value.error());
    const shell::Json& v = **value;
    std::optional<std::string> word;
    if (v.is_string()) {
        word = v.get<std::string>();
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        word = v.begin().key();
    }
    if (!word) {
        return std::unexpected(argument_error(call.name, key, invalid_type(v, "enum")));
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == *word) return i;
    }
    std::string expected;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) expected += i + 1 == words.size() ? " or " : ", ";
        expected += fmt::format("`{}`", words[i]);
    }
    return std::unexpected(argument_error(
        call.name, key, fmt::format("unknown variant `{}`, expected {}", *word, expected)));
}

base::DateTime ms_to_datetime(std::int64_t ms) {
    return base::datetime_from_millis(ms).value_or(base::DateTime{});
}

}  // namespace app
