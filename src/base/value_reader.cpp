#include "base/value_reader.h"

#include <fmt/format.h>

#include <limits>

#include "base/json_describe.h"

namespace base::reader {

namespace {

template <class T>
Read<T> read_integer(const Json& value, std::string_view type_name) {
    // The value as given: an integer, which describe() writes as the
    // number it is.
    const auto out_of_range = [&] { return std::unexpected(invalid_value(value, type_name)); };
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return out_of_range();
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (v > 0 && static_cast<std::uint64_t>(v) >
                          static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
            return out_of_range();
        }
        return static_cast<T>(v);
    }
    return std::unexpected(invalid_type(value, type_name));
}

}  // namespace

std::string ValueError::user_text() const {
    switch (kind) {
        case Kind::InvalidType:
            return fmt::format("invalid type: {}, expected {}", given, expected);
        case Kind::InvalidValue:
            return fmt::format("invalid value: {}, expected {}", given, expected);
        case Kind::InvalidLength:
            return fmt::format("invalid length {}, expected {}", given, expected);
        case Kind::UnknownVariant:
            return fmt::format("unknown variant `{}`, expected {}", given, expected);
        case Kind::MissingField:
            return fmt::format("missing field `{}`", expected);
    }
    return fmt::format("invalid type: {}, expected {}", given, expected);
}

std::string describe(const Json& value) { return base::describe_json(value); }

ValueError invalid_type(const Json& value, std::string_view expected) {
    return ValueError{ValueError::Kind::InvalidType, describe(value), std::string(expected)};
}

ValueError invalid_value(const Json& value, std::string_view expected) {
    return ValueError{ValueError::Kind::InvalidValue, describe(value), std::string(expected)};
}

ValueError invalid_length(std::size_t length, std::string_view expected) {
    return ValueError{ValueError::Kind::InvalidLength, std::to_string(length),
                      std::string(expected)};
}

ValueError unknown_variant(std::string_view word, std::string_view expected) {
    return ValueError{ValueError::Kind::UnknownVariant, std::string(word), std::string(expected)};
}

ValueError missing_field(std::string_view field) {
    return ValueError{ValueError::Kind::MissingField, {}, std::string(field)};
}

Read<std::uint8_t> read_u8(const Json& value) { return read_integer<std::uint8_t>(value, "u8"); }
Read<std::uint32_t> read_u32(const Json& value) {
    return read_integer<std::uint32_t>(value, "u32");
}
Read<std::int32_t> read_i32(const Json& value) { return read_integer<std::int32_t>(value, "i32"); }
Read<std::int64_t> read_i64(const Json& value) { return read_integer<std::int64_t>(value, "i64"); }

Read<double> read_f64(const Json& value) {
    if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
    return value.get<double>();
}

Read<std::string> read_string(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Read<bool> read_bool(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Read<std::size_t> read_name(const Json& value, std::span<const std::string_view> names) {
    std::string word;
    if (value.is_string()) {
        word = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1) {
        const auto member = value.begin();
        if (!member.value().is_null()) {
            return std::unexpected(invalid_type(member.value(), "unit variant"));
        }
        word = member.key();
    } else {
        return std::unexpected(
            invalid_type(value, "a variant name, as a string or as a map with one key"));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == word) return i;
    }
    std::string accepted = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) accepted += ", ";
        accepted += fmt::format("`{}`", names[i]);
    }
    return std::unexpected(unknown_variant(word, accepted));
}

}  // namespace base::reader
