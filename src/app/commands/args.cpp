#include "app/commands/args.h"

#include <fmt/format.h>

#include "base/uuid.h"
#include "base/value_reader.h"

namespace app {

namespace {

using shell::Json;

using base::reader::invalid_type;
using base::reader::Read;

Read<std::string> uuid_value(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a UUID string"));
    auto uuid = base::canonical_uuid(v.get_ref<const std::string&>());
    if (!uuid) return std::unexpected(base::reader::invalid_value(v, "a UUID string"));
    return std::move(*uuid);
}

Read<std::size_t> enum_value(const Json& v, std::span<const std::string_view> words) {
    std::optional<std::string> word;
    if (v.is_string()) {
        word = v.get<std::string>();
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        word = v.begin().key();
    }
    if (!word) return std::unexpected(invalid_type(v, "enum"));
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == *word) return i;
    }
    std::string expected;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) expected += i + 1 == words.size() ? " or " : ", ";
        expected += fmt::format("`{}`", words[i]);
    }
    return std::unexpected(base::reader::unknown_variant(*word, expected));
}

}  // namespace

std::string ArgumentError::user_text() const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

Arg<const Json*> lookup_argument(const shell::CommandCall& call, std::string_view key) {
    if (call.raw_body) {
        return std::unexpected(ArgumentError{
            call.name, std::string(key),
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                        "payload",
                        call.name, key)});
    }
    const std::string k(key);
    if (!call.args.is_object() || !call.args.contains(k)) {
        return std::unexpected(ArgumentError{
            call.name, k, fmt::format("command {} missing required key {}", call.name, key)});
    }
    return &call.args.at(k);
}

Arg<std::int64_t> read_ms_argument(const shell::CommandCall& call, std::string_view key) {
    return read_argument(call, key, base::reader::read_i64);
}

Arg<std::string> read_string_argument(const shell::CommandCall& call, std::string_view key) {
    return read_argument(call, key, base::reader::read_string);
}

Arg<std::string> read_uuid_argument(const shell::CommandCall& call, std::string_view key) {
    return read_argument(call, key, uuid_value);
}

Arg<bool> read_bool_argument(const shell::CommandCall& call, std::string_view key) {
    return read_argument(call, key, base::reader::read_bool);
}

Arg<double> read_f64_argument(const shell::CommandCall& call, std::string_view key) {
    return read_argument(call, key, base::reader::read_f64);
}

Arg<std::size_t> read_enum_argument(const shell::CommandCall& call, std::string_view key,
                                    std::span<const std::string_view> words) {
    return read_argument(call, key, [words](const Json& v) { return enum_value(v, words); });
}

base::DateTime ms_to_datetime(std::int64_t ms) {
    return base::datetime_from_millis(ms).value_or(base::DateTime{});
}

}  // namespace app
