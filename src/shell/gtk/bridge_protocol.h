#pragma once
// The data of the page <-> shell bridge, apart from WebKit: the command
// message the page posts, the answer it gets, the event listeners of a window
// and the message an event reaches a listener with.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace shell::gtk::bridge {

// The script message handler the page posts to.
inline constexpr char kHandlerName[] = "halyx";
// The two commands the shell answers itself.
inline constexpr std::string_view kListen = "plugin:event|listen";
inline constexpr std::string_view kUnlisten = "plugin:event|unlisten";
// The body of the function that hands an event to the page; the data travel
// only as its arguments `handler` and `message`, never as code.
inline constexpr char kDispatchBody[] = "window.__HALYX_BRIDGE__.dispatch(handler, message);";

// The largest command message the shell reads, as JSON text; a longer one
// is refused before it is converted or parsed.
inline constexpr std::size_t kMaxMessageBytes = 1u << 20;

struct CommandMessage {
    std::string cmd;
    Json args = Json::object();
};

// Why a message from the page, or the arguments of an event call, were
// refused; user_text() is the answer the page gets.
struct BridgeError {
    enum class Kind {
        TooLarge,   // longer than kMaxMessageBytes
        TooDeep,    // nested deeper than the strict reader reads
        Message,    // not a command message; `detail` says how
        EventArgs,  // event.listen or event.unlisten (`call`) arguments; `detail` says how
    };
    Kind kind = Kind::Message;
    std::string call{};
    std::string detail{};

    // "invalid command message: args is not an object", "invalid args for
    // event.listen: handler is out of range", …
    [[nodiscard]] std::string user_text() const;
};

// `{id, cmd, args}` from its JSON text. A missing or null `args` is an empty
// object. Fails with Message (TooLarge) when the text is longer than
// kMaxMessageBytes, is not JSON (read strictly), is not an object, has no
// command name, or has `args` of another kind than an object.
//
// The message may carry a password or a token: every copy the parse makes
// on the way (the parser's buffers, the document before it is converted) is
// wiped as it is released. The caller wipes the text and, once the command
// has used them, the secret arguments.
[[nodiscard]] std::expected<CommandMessage, BridgeError> parse_command_message(
    std::string_view json_text);

// The JSON text of the one answer to a call: `{"ok": true, "value": …}` or
// `{"ok": false, "error": …}`. Text that is not valid UTF-8 is repaired
// rather than refused, so that an answer always goes out.
[[nodiscard]] std::string reply_text(bool ok, const Json& value);
// The answer whose value is bytes: `{"ok": true, "bytes": path}` (or "ok"
// false), the bytes to be fetched once from `path` on the app's scheme.
[[nodiscard]] std::string bytes_reply_text(bool ok, const std::string& path);

[[nodiscard]] std::string command_not_found(std::string_view name);
// "event.listen not allowed on window \"preview\"" for kListen, and the
// event.unlisten text for kUnlisten.
[[nodiscard]] std::string event_call_refused(std::string_view command, std::string_view label);

struct ListenArgs {
    std::string event;
    std::int32_t handler = 0;  // the page's callback number
};
// `{event, target, handler}`; the target is not read, since every listener
// hears events for its own window. Fails with EventArgs.
[[nodiscard]] std::expected<ListenArgs, BridgeError> parse_listen_args(const Json& args);

struct UnlistenArgs {
    std::string event;
    std::uint32_t event_id = 0;
};
[[nodiscard]] std::expected<UnlistenArgs, BridgeError> parse_unlisten_args(const Json& args);

// The JSON text of `{"event": …, "id": …, "payload": …}` that the page's
// dispatch function receives.
[[nodiscard]] std::string event_message(std::string_view event, std::uint32_t event_id,
                                        const Json& payload);

// The listeners of one window.
class Listeners {
  public:
    struct Listener {
        std::uint32_t event_id = 0;
        std::string event;
        std::int32_t handler = 0;
    };

    void add(std::uint32_t event_id, std::string event, std::int32_t handler);
    // Only a listener of that event with that id goes; false when none did.
    bool remove(std::string_view event, std::uint32_t event_id);
    [[nodiscard]] std::vector<Listener> of(std::string_view event) const;
    void clear() { listeners_.clear(); }

  private:
    std::vector<Listener> listeners_;
};

}  // namespace shell::gtk::bridge
