#include "shell/gtk/bridge_protocol.h"

#include <algorithm>
#include <limits>

#include "base/json_text.h"
#include "base/secret_buffer.h"
#include "base/strict_json.h"
#include "base/try.h"

namespace shell::gtk::bridge {
namespace {

std::string event_call_name(std::string_view command) {
    return command == kUnlisten ? "event.unlisten" : "event.listen";
}

std::unexpected<BridgeError> refused_message(std::string detail) {
    return std::unexpected(BridgeError{BridgeError::Kind::Message, {}, std::move(detail)});
}

std::unexpected<BridgeError> refused_args(const std::string& call, std::string detail) {
    return std::unexpected(BridgeError{BridgeError::Kind::EventArgs, call, std::move(detail)});
}

std::expected<std::string, BridgeError> event_name(const Json& args, const std::string& call) {
    auto event = base::get_string(args, "event");
    if (!event) return refused_args(call, event.error().message);
    if (event->empty()) return refused_args(call, "the event name is empty");
    return *event;
}

}  // namespace

std::string BridgeError::user_text() const {
    switch (kind) {
        case Kind::TooLarge:
            return "invalid command message: longer than 1 MiB";
        case Kind::TooDeep:
            return "invalid command message: invalid JSON: nested deeper than " +
                   std::to_string(base::kMaxJsonDepth) + " levels";
        case Kind::Message:
            return "invalid command message: " + detail;
        case Kind::EventArgs:
            return "invalid args for " + call + ": " + detail;
    }
    return "invalid command message: " + detail;
}

std::expected<CommandMessage, BridgeError> parse_command_message(std::string_view json_text) {
    if (json_text.size() > kMaxMessageBytes) {
        return std::unexpected(BridgeError{BridgeError::Kind::TooLarge});
    }
    const base::WipeFreedMemory wipe_parser_copies;
    auto parsed = base::parse_strict(json_text);
    if (!parsed) return refused_message(parsed.error().message);
    if (!parsed->is_object()) return refused_message("not an object");
    auto cmd = base::get_string(*parsed, "cmd");
    if (!cmd) return refused_message(cmd.error().message);
    if (cmd->empty()) return refused_message("the command name is empty");

    CommandMessage message;
    message.cmd = std::move(*cmd);
    if (const auto args = parsed->find("args"); args != parsed->end() && !args->is_null()) {
        if (!args->is_object()) return refused_message("args is not an object");
        // The parsed document is the strict reader's JSON type; the message
        // keeps the ordered one, so this converts (and copies) on purpose.
        message.args = *args;
    }
    return message;
}

std::string reply_text(bool ok, const Json& value) {
    Json reply = Json::object();
    reply["ok"] = ok;
    reply[ok ? "value" : "error"] = value;
    return base::json_text(reply);
}

std::string bytes_reply_text(bool ok, const std::string& path) {
    Json reply = Json::object();
    reply["ok"] = ok;
    reply["bytes"] = path;
    return base::json_text(reply);
}

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::string event_call_refused(std::string_view command, std::string_view label) {
    return event_call_name(command) + " not allowed on window \"" + std::string(label) + "\"";
}

std::expected<ListenArgs, BridgeError> parse_listen_args(const Json& args) {
    const auto call = event_call_name(kListen);
    std::string event = TRY(event_name(args, call));
    const auto handler = base::get_i64(args, "handler");
    if (!handler) return refused_args(call, handler.error().message);
    // The handler travels to the page as a 32-bit integer argument.
    if (*handler < std::numeric_limits<std::int32_t>::min() ||
        *handler > std::numeric_limits<std::int32_t>::max()) {
        return refused_args(call, "handler is out of range");
    }
    return ListenArgs{std::move(event), static_cast<std::int32_t>(*handler)};
}

std::expected<UnlistenArgs, BridgeError> parse_unlisten_args(const Json& args) {
    const auto call = event_call_name(kUnlisten);
    std::string event = TRY(event_name(args, call));
    const auto id = base::get_u32(args, "eventId");
    if (!id) return refused_args(call, id.error().message);
    return UnlistenArgs{std::move(event), *id};
}

std::string event_message(std::string_view event, std::uint32_t event_id, const Json& payload) {
    Json message = Json::object();
    message["event"] = event;
    message["id"] = event_id;
    message["payload"] = payload;
    return base::json_text(message);
}

void Listeners::add(std::uint32_t event_id, std::string event, std::int32_t handler) {
    listeners_.push_back(Listener{event_id, std::move(event), handler});
}

bool Listeners::remove(std::string_view event, std::uint32_t event_id) {
    return std::erase_if(listeners_, [&](const Listener& l) {
               return l.event_id == event_id && l.event == event;
           }) > 0;
}

std::vector<Listeners::Listener> Listeners::of(std::string_view event) const {
    std::vector<Listener> found;
    std::ranges::copy_if(listeners_, std::back_inserter(found),
                         [&](const Listener& l) { return l.event == event; });
    return found;
}

}  // namespace shell::gtk::bridge
