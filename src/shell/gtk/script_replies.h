#pragma once
// The calls of the page that wait for their answer.
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <unordered_map>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/scheme.h"
#include "shell/shell.h"

namespace shell::gtk {

// Main thread only. Each call is answered once: an answer for a call that is
// no longer waiting is ignored.
class ScriptReplies {
  public:
    // Binary answers are held by `scheme` for the page to fetch.
    explicit ScriptReplies(AssetScheme& scheme) : scheme_(scheme) {}
    // Calls still waiting are answered with an error, so that no promise of a
    // page is left hanging.
    ~ScriptReplies();
    ScriptReplies(const ScriptReplies&) = delete;
    ScriptReplies& operator=(const ScriptReplies&) = delete;

    // Keeps the reply of a message; `context` is the message's own, in which
    // the answer value is made.
    [[nodiscard]] std::uint64_t add(WebKitScriptMessageReply* reply, JSCContext* context);
    // Sends `{"ok": …, "value"/"error": …}`, built from JSON text. A binary
    // value is sent as `{"ok": true, "bytes": path}` instead: a reply cannot
    // carry an ArrayBuffer (WebKit turns it into a plain object), so the
    // page fetches the bytes once from the path on the app's own scheme.
    void answer(std::uint64_t id, bool ok, const Json& value);
    void answer_all(bool ok, const Json& value);
    [[nodiscard]] std::size_t waiting() const { return pending_.size(); }

  private:
    struct Pending {
        ScriptReplyPtr reply;
        handles::GObjectPtr<JSCContext> context;
    };
    void send(const Pending& pending, bool ok, const Json& value);

    AssetScheme& scheme_;

    std::unordered_map<std::uint64_t, Pending> pending_;
    std::uint64_t next_id_ = 1;
};

}  // namespace shell::gtk
