#pragma once
// Identifiers as the agent stores them: lower-case hyphenated UUID texts.
#include <optional>
#include <string>
#include <string_view>

namespace base {

// A new random (version 4) UUID, from libsodium's generator.
[[nodiscard]] std::string new_uuid_v4();

// The text in lower-case hyphenated form when it is a UUID, else none.
[[nodiscard]] std::optional<std::string> canonical_uuid(std::string_view text);

}  // namespace base
