// The {id, cmd, args} message the page posts to the shell's bridge, and the
// listen and unlisten arguments the shell reads from it itself. An accepted
// message written back reads again as the same message, and every answer the
// shell gives to it is strict JSON.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "base/strict_json.h"
#include "check.h"
#include "shell/gtk/bridge_protocol.h"

namespace {

namespace bridge = shell::gtk::bridge;
using shell::Json;

// The page's side reads every answer and event with JSON.parse; strict
// reading is the tighter of the two.
void require_json_object(const std::string& text) {
    const auto parsed = base::parse_strict(text);
    FUZZ_REQUIRE(parsed.has_value() && parsed->is_object());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text_of(data, size);
    const auto message = bridge::parse_command_message(text);
    if (!message) {
        FUZZ_REQUIRE(message.error().user_text().starts_with("invalid command message: "));
        // The refusal goes back to the page as the answer's error.
        require_json_object(bridge::reply_text(false, message.error().user_text()));
        return 0;
    }
    FUZZ_REQUIRE(!message->cmd.empty());
    FUZZ_REQUIRE(message->args.is_object());

    const Json written = {{"id", 1}, {"cmd", message->cmd}, {"args", message->args}};
    const auto again = bridge::parse_command_message(written.dump());
    FUZZ_REQUIRE(again.has_value() && again->cmd == message->cmd && again->args == message->args);

    require_json_object(bridge::reply_text(true, message->args));
    require_json_object(bridge::reply_text(false, bridge::command_not_found(message->cmd)));
    require_json_object(
        bridge::reply_text(false, bridge::event_call_refused(message->cmd, "main")));

    if (const auto listen = bridge::parse_listen_args(message->args)) {
        FUZZ_REQUIRE(!listen->event.empty());
        FUZZ_REQUIRE(message->args.at("handler") == Json(listen->handler));
        require_json_object(bridge::event_message(listen->event, 7, message->args));
        bridge::Listeners listeners;
        listeners.add(7, listen->event, listen->handler);
        FUZZ_REQUIRE(listeners.of(listen->event).size() == 1);
    }
    if (const auto unlisten = bridge::parse_unlisten_args(message->args)) {
        FUZZ_REQUIRE(!unlisten->event.empty());
        FUZZ_REQUIRE(message->args.at("eventId") == Json(unlisten->event_id));
        bridge::Listeners listeners;
        listeners.add(unlisten->event_id, unlisten->event, 0);
        FUZZ_REQUIRE(listeners.remove(unlisten->event, unlisten->event_id));
        FUZZ_REQUIRE(listeners.of(unlisten->event).empty());
    }
    return 0;
}
