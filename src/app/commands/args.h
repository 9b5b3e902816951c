#pragma once
// Decoding of command arguments, with the one wording of argument errors:
// "invalid args `key` for command `name`: reason".
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/time.h"
#include "base/try.h"
#include "shell/shell.h"

namespace app {

// An argument that cannot be decoded: which one, of which command, and the
// JSON reader's reason.
struct ArgumentError {
    std::string command;
    std::string key;
    std::string reason;

    // "invalid args `key` for command `name`: reason", the text the command
    // answers.
    [[nodiscard]] std::string user_text() const;
};

// What every reader gives: the value, or the argument error. In a command
// body, `TRY(read_..._argument(call, "key"))` makes that error the answer.
template <class T>
using Arg = std::expected<T, ArgumentError>;

// The argument's value, or the error every reader answers for a missing key
// or for a call whose body is bytes rather than JSON.
[[nodiscard]] Arg<const shell::Json*> lookup_argument(const shell::CommandCall& call,
                                                      std::string_view key);

// The one argument reader: looks the key up and decodes its value with
// `reader`, a function from a JSON value to std::expected<T, reason>, the
// reason an error whose user_text() is the text.
template <class Reader>
auto read_argument(const shell::CommandCall& call, std::string_view key, Reader&& reader)
    -> Arg<typename std::invoke_result_t<Reader&, const shell::Json&>::value_type> {
    const shell::Json* value = TRY(lookup_argument(call, key));
    auto read = reader(*value);
    if (!read) {
        return std::unexpected(
            ArgumentError{call.name, std::string(key), std::string(read.error().user_text())});
    }
    return std::move(*read);
}

// A JSON integer of Unix milliseconds in the signed 64-bit range; fractions,
// exponents, texts and everything else are refused.
[[nodiscard]] Arg<std::int64_t> read_ms_argument(const shell::CommandCall& call,
                                                 std::string_view key);
[[nodiscard]] Arg<std::string> read_string_argument(const shell::CommandCall& call,
                                                    std::string_view key);
// A JSON string that parses as a UUID (hyphenated, either case), in its
// lower-case hyphenated form.
[[nodiscard]] Arg<std::string> read_uuid_argument(const shell::CommandCall& call,
                                                  std::string_view key);
[[nodiscard]] Arg<bool> read_bool_argument(const shell::CommandCall& call, std::string_view key);
// A JSON number, integer or not, as a 64-bit float.
[[nodiscard]] Arg<double> read_f64_argument(const shell::CommandCall& call, std::string_view key);

// An enumeration word given as a JSON string, or as an object with the word as
// its single key and null as its value; answers the word's index in words.
[[nodiscard]] Arg<std::size_t> read_enum_argument(const shell::CommandCall& call,
                                                  std::string_view key,
                                                  std::span<const std::string_view> words);

// Milliseconds as a UTC moment; outside the years -9999 to 9999 the Unix epoch.
[[nodiscard]] base::DateTime ms_to_datetime(std::int64_t ms);

}  // namespace app
