#pragma once
// How long the member has not touched keyboard or mouse, as the X server's
// screen-saver extension counts it.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace platform {

// Why the idle time could not be read; user_text() is for logs and tests.
struct IdleError {
    enum class Kind {
        NoDisplay,    // no X server could be reached
        NoExtension,  // the server lacks the screen-saver extension
        QueryFailed,  // the server refused the query
    };
    Kind kind = Kind::QueryFailed;
    [[nodiscard]] std::string user_text() const;
};

// One connection to the X server, kept open between readings so that a
// reading every few seconds costs one round trip and not a new connection.
class IdleMonitor {
  public:
    // Connects to the display named by DISPLAY (or `display_name` when given)
    // and checks that the server offers the screen-saver extension.
    [[nodiscard]] static std::expected<IdleMonitor, IdleError> open(
        const char* display_name = nullptr);

    IdleMonitor(IdleMonitor&&) noexcept;
    IdleMonitor& operator=(IdleMonitor&&) noexcept;
    ~IdleMonitor();

    // The whole seconds since the last keyboard or mouse input, the
    // remainder of a second dropped.
    [[nodiscard]] std::expected<std::uint64_t, IdleError> idle_seconds() const;
    // The same in the server's own milliseconds.
    [[nodiscard]] std::expected<std::uint64_t, IdleError> idle_milliseconds() const;

  private:
    struct Connection;
    explicit IdleMonitor(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

// A reading on a connection of its own, for callers that read rarely.
[[nodiscard]] std::expected<std::uint64_t, IdleError> idle_seconds();

}  // namespace platform
