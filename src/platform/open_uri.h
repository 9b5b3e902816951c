#pragma once
// Opening an address with the user's default application for its scheme.
#include <expected>
#include <string>
#include <string_view>

namespace platform {

// Why an address was not opened.
struct OpenUriError {
    enum class Kind {
        Empty,      // the address is empty
        HasNul,     // the address holds a NUL character
        NotOpened,  // GIO found no handler or the handler failed; `reason` is GIO's
    };
    Kind kind;
    std::string address{};
    std::string reason{};

    // GIO's reason, or a short one of ours, for the log.
    [[nodiscard]] std::string user_text() const;
};

// Hands `uri` to the default handler of its scheme through GIO, which starts
// the handler with an argument vector; no shell ever reads the address.
// Fails with NotOpened and GIO's reason, e.g. when no application handles
// the scheme.
[[nodiscard]] std::expected<void, OpenUriError> open_uri(std::string_view uri);

}  // namespace platform
