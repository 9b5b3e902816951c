#include "shell/gtk/script_replies.h"

#include "shell/gtk/bridge_protocol.h"

namespace shell::gtk {

ScriptReplies::~ScriptReplies() { answer_all(false, "The app is closing"); }

std::uint64_t ScriptReplies::add(WebKitScriptMessageReply* reply, JSCContext* context) {
    const auto id = next_id_++;
    pending_.emplace(id, Pending{ScriptReplyPtr(webkit_script_message_reply_ref(reply)),
                                 handles::GObjectPtr<JSCContext>::ref(context)});
    return id;
}

void ScriptReplies::answer(std::uint64_t id, bool ok, const Json& value) {
    auto node = pending_.extract(id);
    if (node.empty()) return;
    send(node.mapped(), ok, value);
}

void ScriptReplies::answer_all(bool ok, const Json& value) {
    auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& [id, call] : pending) send(call, ok, value);
}

void ScriptReplies::send(const Pending& pending, bool ok, const Json& value) {
    // The answer is data made from JSON text, never code run in the page.
    const auto text = value.is_binary()
                          ? bridge::bytes_reply_text(ok, scheme_.hold_answer(value.get_binary()))
                          : bridge::reply_text(ok, value);
    const auto answer = handles::GObjectPtr<JSCValue>::adopt(
        jsc_value_new_from_json(pending.context.get(), text.c_str()));
    if (answer) {
        webkit_script_message_reply_return_value(pending.reply.get(), answer.get());
    } else {
        // Only reached if the context refused valid JSON; the promise must
        // still settle.
        webkit_script_message_reply_return_error_message(pending.reply.get(),
                                                         "The answer could not be built");
    }
}

}  // namespace shell::gtk
