#pragma once
// Opening an address with the user's default application for its scheme.
#include <expected>
#include <string>
#include <string_view>

namespace platform {

// Hands `uri` to the default handler of its scheme through GIO, which starts
// the handler with an argument vector; no shell ever reads the address.
// Fails with GIO's reason, e.g. when no application handles the scheme.
[[nodiscard]] std::expected<void, std::string> open_uri(std::string_view uri);

}  // namespace platform
