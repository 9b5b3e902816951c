#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <sodium.h>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <utility>

#include "shell/gtk/automation.h"
#include "shell/gtk/bridge_protocol.h"
#include "shell/gtk/csp.h"
#include "shell/gtk/icon_images.h"
#include "shell/gtk/message_size.h"
#include "shell/gtk/monitors.h"

namespace shell::gtk {
namespace {

ShellError loop_ended() { return ShellError{"The shell's loop has ended"}; }

ShellError no_window(const std::string& label) {
    return ShellError{"There is no window \"" + label + "\""};
}

std::string policy_of(const ShellConfig& config) {
    if (config.assets == nullptr) return config.content_security_policy;
    return page_policy(config.content_security_policy, config.assets->script_hashes);
}

// Hooks are the program's code; an exception escaping one is a programming
// error and must not unwind through the C frames of GTK.
template <class Call>
auto guarded(const char* what, Call call) {
    try {
        return call();
    } catch (const std::exception& error) {
        std::cerr << "halyx: the " << what << " hook failed: " << error.what() << '\n';
        std::terminate();
    }
}

// The message as JSON text, parsed and then wiped: it may carry a password
// or a token, and GLib frees its strings as they are.
std::expected<bridge::CommandMessage, bridge::BridgeError> read_message_text(JSCValue* message) {
    const handles::GCharPtr text(jsc_value_to_json(message, 0));
    if (!text) return bridge::parse_command_message({});
    const std::size_t length = std::strlen(text.get());
    auto parsed = bridge::parse_command_message(std::string_view(text.get(), length));
    sodium_memzero(text.get(), length);
    return parsed;
}

FileDialogs::Done guarded_dialog(FileDialogs::Done done) {
    return [done = std::move(done)](std::optional<std::filesystem::path> path) {
        if (done) guarded("file dialog", [&] { done(std::move(path)); });
    };
}

Shell::NotifyDone guarded_notification(Shell::NotifyDone shown) {
    return [shown = std::move(shown)](Result<void> outcome) {
        if (shown) guarded("notification", [&] { shown(std::move(outcome)); });
    };
}

}  // namespace

GtkShell::GtkShell(const ShellConfig& config, Hooks hooks)
    : config_(config),
      hooks_(std::move(hooks)),
      main_thread_(std::this_thread::get_id()),
      queue_(std::make_shared<MainQueue>()),
      scheme_(config.assets, policy_of(config)),
      notifications_(config.product_name, config.app_id),
      replies_(scheme_) {}

GtkShell::~GtkShell() {
    // Nothing posted runs any more, and nothing reports to the program: the
    // windows go without Destroyed events, open dialogs without answers.
    queue_->close();
    // Timers not yet due never fire: what they would run belongs to the loop.
    for (const guint id : std::exchange(timers_, {})) g_source_remove(id);
    dialogs_.close_all();
    tray_.reset();
    replies_.answer_all(false, "The app is closing");
    windows_.clear();
}

std::expected<int, RunError> GtkShell::run() {
    set_window_icons(product_icon_images());
    if (config_.automation) {
        enable_automation([this]() -> WebKitWebView* {
            WebWindow* main = window("main");
            return main != nullptr ? main->view() : nullptr;
        });
    }
    for (const auto& description : config_.windows) {
        if (auto created = create_window(description); !created) {
            return std::unexpected(RunError{RunErrorKind::Setup, created.error().message});
        }
    }
    queue_->post([this] { run_setup(); });
    gtk_main();
    if (setup_error_) return std::unexpected(RunError{RunErrorKind::Setup, *setup_error_});
    return exit_status_;
}

void GtkShell::run_setup() {
    if (!hooks_.setup) return;
    auto done = guarded("setup", [&] { return hooks_.setup(*this); });
    if (!done) {
        setup_error_ = std::move(done.error().text);
        quit(1);
    }
}

void GtkShell::quit(int status) {
    // The first request decides the status; the loop is already ending.
    if (quitting_) return;
    quitting_ = true;
    exit_status_ = status;
    if (gtk_main_level() > 0) gtk_main_quit();
}

template <class Work>
std::invoke_result_t<Work&> GtkShell::on_main(Work work, std::invoke_result_t<Work&> if_ended) {
    using Answer = std::invoke_result_t<Work&>;
    if (std::this_thread::get_id() == main_thread_) return work();

    struct Handoff {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<Answer> answer;
        bool done = false;

        void finish(std::optional<Answer> value) {
            {
                const std::lock_guard lock(mutex);
                answer = std::move(value);
                done = true;
            }
            finished.notify_all();
        }
    };
    // Dropped without running when the loop ends first; its destructor then
    // wakes the caller.
    struct Task {
        Task(std::shared_ptr<Handoff> h, Work w) : handoff(std::move(h)), work(std::move(w)) {}
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;
        ~Task() {
            if (!ran) handoff->finish(std::nullopt);
        }
        void operator()() {
            ran = true;
            handoff->finish(work());
        }

        std::shared_ptr<Handoff> handoff;
        Work work;
        bool ran = false;
    };

    auto handoff = std::make_shared<Handoff>();
    {
        auto task = std::make_shared<Task>(handoff, std::move(work));
        if (!queue_->post([task] { (*task)(); })) return if_ended;
    }
    std::unique_lock lock(handoff->mutex);
    handoff->finished.wait(lock, [&] { return handoff->done; });
    if (!handoff->answer) return if_ended;
    return std::move(*handoff->answer);
}

template <class Work>
auto GtkShell::with_window(const std::string& label, Work work) {
    using Answer = std::invoke_result_t<Work&, WebWindow&>;
    return on_main(
        [&]() -> Answer {
            auto* target = window(label);
            if (target == nullptr) return std::unexpected(no_window(label));
            return work(*target);
        },
        Answer(std::unexpected(loop_ended())));
}

bool GtkShell::post(std::function<void()> work) { return queue_->post(std::move(work)); }

bool GtkShell::request_exit(int status) {
    return queue_->post([this, status] { quit(status); });
}

WebWindow* GtkShell::window(const std::string& label) {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

Result<void> GtkShell::create_window(const WindowDescription& description) {
    return on_main(
        [&]() -> Result<void> {
            if (windows_.contains(description.label)) {
                return std::unexpected(
                    ShellError{"A window \"" + description.label + "\" exists already"});
            }
            // Every window's page runs in the one web process: any window
            // still open leads to it, since each was related to one before.
            WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view();
            windows_.emplace(description.label, WebWindow::create(description, *this, related));
            set_label(description.label, true);
            return {};
        },
        std::unexpected(loop_ended()));
}

bool GtkShell::has_window(const std::string& label) {
    return on_main([&] { return window(label) != nullptr; }, false);
}

Result<void> GtkShell::show_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) -> Result<void> {
        w.show();
        return {};
    });
}

Result<void> GtkShell::hide_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) -> Result<void> {
        w.hide();
        return {};
    });
}

Result<void> GtkShell::focus_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) -> Result<void> {
        w.focus();
        return {};
    });
}

Result<void> GtkShell::close_window(const std::string& label) {
    return with_window(label, [](WebWindow& w) -> Result<void> {
        w.request_close();
        return {};
    });
}

Result<void> GtkShell::destroy_window(const std::string& label) {
    return on_main(
        [&]() -> Result<void> {
            if (window(label) == nullptr) return std::unexpected(no_window(label));
            destroy_now(label);
            return {};
        },
        std::unexpected(loop_ended()));
}

Result<void> GtkShell::set_window_position(const std::string& label, int x, int y) {
    return with_window(label, [&](WebWindow& w) -> Result<void> {
        w.move(x, y);
        return {};
    });
}

Result<void> GtkShell::set_window_size(const std::string& label, int width, int height) {
    return with_window(label, [&](WebWindow& w) -> Result<void> {
        w.resize(width, height);
        return {};
    });
}

Result<bool> GtkShell::window_visible(const std::string& label) {
    return with_window(label, [](WebWindow& w) -> Result<bool> { return w.visible(); });
}

Result<std::optional<Monitor>> GtkShell::window_monitor(const std::string& label) {
    return with_window(label, [](WebWindow& w) -> Result<std::optional<Monitor>> {
        return gtk::window_monitor(GTK_WIDGET(w.gtk_window()));
    });
}

std::vector<Monitor> GtkShell::monitors() {
    return on_main([] { return display_monitors(); }, std::vector<Monitor>{});
}

// Events from other threads are posted and not waited for: a thread that
// holds a lock of the program while it sends one must never wait for the
// main thread, which may be waiting for that lock.
Result<void> GtkShell::emit(const std::string& event, const Json& payload) {
    auto deliver_all = [this, event, payload] {
        for (const auto& [label, target] : windows_) deliver(*target, event, payload);
    };
    if (std::this_thread::get_id() == main_thread_) {
        deliver_all();
        return {};
    }
    if (!queue_->post(std::move(deliver_all))) return std::unexpected(loop_ended());
    return {};
}

Result<void> GtkShell::emit_to(const std::string& label, const std::string& event,
                               const Json& payload) {
    if (std::this_thread::get_id() == main_thread_) {
        WebWindow* target = window(label);
        if (target == nullptr) return std::unexpected(no_window(label));
        deliver(*target, event, payload);
        return {};
    }
    if (!has_label(label)) return std::unexpected(no_window(label));
    // A window closed in the meantime gets nothing, as if it had gone first.
    const bool posted = queue_->post([this, label, event, payload] {
        if (WebWindow* target = window(label)) deliver(*target, event, payload);
    });
    if (!posted) return std::unexpected(loop_ended());
    return {};
}

bool GtkShell::has_label(const std::string& label) const {
    const std::lock_guard lock(labels_mutex_);
    return labels_.contains(label);
}

void GtkShell::set_label(const std::string& label, bool exists) {
    const std::lock_guard lock(labels_mutex_);
    if (exists) {
        labels_.insert(label);
    } else {
        labels_.erase(label);
    }
}

bool GtkShell::post_after(std::chrono::milliseconds delay, std::function<void()> work) {
    return queue_->post(
        [this, delay, work = std::move(work)]() mutable { start_timer(delay, std::move(work)); });
}

void GtkShell::start_timer(std::chrono::milliseconds delay, std::function<void()> work) {
    struct Timer {
        GtkShell* shell;
        guint id;
        std::function<void()> work;
    };
    auto timer = std::make_unique<Timer>(Timer{this, 0, std::move(work)});
    const auto interval = static_cast<guint>(std::max<std::int64_t>(delay.count(), 0));
    Timer* raw = timer.release();  // owned by the source from here on
    raw->id = g_timeout_add_full(
        G_PRIORITY_DEFAULT, interval,
        [](gpointer data) -> gboolean {
            auto* fired = static_cast<Timer*>(data);
            fired->shell->timers_.erase(fired->id);
            if (fired->work) guarded("timer", [&] { fired->work(); });
            return G_SOURCE_REMOVE;
        },
        raw, [](gpointer data) { delete static_cast<Timer*>(data); });
    timers_.insert(raw->id);
}

Result<void> GtkShell::create_tray(const std::vector<TrayItem>& items,
                                   const std::vector<IconImage>& images,
                                   std::function<void(const std::string& id)> on_item,
                                   std::function<void(Point)> on_icon_click) {
    return on_main(
        [&]() -> Result<void> {
            // A second tray replaces the first rather than adding an icon.
            tray_.reset();
            auto tray = Tray::create(
                config_.app_id, config_.product_name, items, images,
                [on_item](const std::string& id) {
                    if (on_item) guarded("tray item", [&] { on_item(id); });
                },
                [on_icon_click](Point point) {
                    if (on_icon_click) guarded("tray icon", [&] { on_icon_click(point); });
                });
            if (!tray) return std::unexpected(tray.error());
            tray_ = std::move(*tray);
            return {};
        },
        std::unexpected(loop_ended()));
}

Result<void> GtkShell::set_tray_item_text(const std::string& id, const std::string& text) {
    return on_main(
        [&]() -> Result<void> {
            if (!tray_) return std::unexpected(ShellError{"There is no tray"});
            return tray_->set_item_text(id, text);
        },
        std::unexpected(loop_ended()));
}

void GtkShell::notify(const std::string& title, const std::string& body, NotifyDone shown) {
    // Handed over, not waited for: the caller goes on while the main thread
    // starts the call, and the answer comes back to `shown` there.
    const bool posted = queue_->post([this, title, body, shown]() mutable {
        notifications_.show(title, body, guarded_notification(std::move(shown)));
    });
    if (!posted && shown) shown(std::unexpected(loop_ended()));
}

void GtkShell::pick_open_file(const std::string& parent_label, const FileFilter& filter,
                              std::function<void(std::optional<std::filesystem::path>)> done) {
    on_main(
        [&] {
            auto* parent = window(parent_label);
            dialogs_.open(parent != nullptr ? parent->gtk_window() : nullptr, filter,
                          guarded_dialog(std::move(done)));
            return true;
        },
        false);
}

void GtkShell::pick_save_file(const std::string& parent_label, const FileFilter& filter,
                              const std::string& suggested_name,
                              std::function<void(std::optional<std::filesystem::path>)> done) {
    on_main(
        [&] {
            auto* parent = window(parent_label);
            dialogs_.save(parent != nullptr ? parent->gtk_window() : nullptr, filter,
                          suggested_name, guarded_dialog(std::move(done)));
            return true;
        },
        false);
}

void GtkShell::destroy_now(const std::string& label) {
    auto node = windows_.extract(label);
    if (node.empty()) return;
    set_label(label, false);
    // A copy: the name is used after the window it keys is gone.
    const std::string name = node.key();  // NOLINT(performance-unnecessary-copy-initialization)
    node.mapped().reset();
    if (hooks_.window_event) {
        guarded("window event", [&] {
            return hooks_.window_event(*this, name, WindowEvent{WindowEventKind::Destroyed, {}});
        });
    }
}

void GtkShell::window_close_requested(std::string label) {
    const bool keep = hooks_.window_event && guarded("window event", [&] {
                          return hooks_.window_event(
                              *this, label, WindowEvent{WindowEventKind::CloseRequested, {}});
                      });
    // The hook may have destroyed the window already.
    if (!keep) destroy_now(label);
}

void GtkShell::window_event(std::string label, const WindowEvent& event) {
    if (hooks_.window_event) {
        guarded("window event", [&] { return hooks_.window_event(*this, label, event); });
    }
}

void GtkShell::script_message(WebWindow& window, JSCValue* message,
                              WebKitScriptMessageReply* reply) {
    const auto id = replies_.add(reply, jsc_value_get_context(message));
    switch (measure_message(message, bridge::kMaxMessageBytes)) {
        case MessageSize::Fits:
            break;
        case MessageSize::TooLarge:
            return replies_.answer(
                id, false, bridge::BridgeError{bridge::BridgeError::Kind::TooLarge}.user_text());
        case MessageSize::TooDeep:
            return replies_.answer(
                id, false, bridge::BridgeError{bridge::BridgeError::Kind::TooDeep}.user_text());
    }
    auto parsed = read_message_text(message);
    if (!parsed) {
        replies_.answer(id, false, parsed.error().user_text());
        return;
    }
    if (parsed->cmd == bridge::kListen || parsed->cmd == bridge::kUnlisten) {
        event_call(window, parsed->cmd, parsed->args, id);
        return;
    }

    // raw_body stays unset: a Uint8Array posted to a script message handler
    // reaches this process as a plain object of numbered keys, so the bridge
    // carries JSON arguments only.
    CommandCall call;
    call.name = parsed->cmd;
    call.args = std::move(parsed->args);
    call.window_label = window.label();
    call.responder = responder(id, parsed->cmd);
    // The hook may destroy the calling window; it is not used after this.
    const bool known = hooks_.command &&
                       guarded("command", [&] { return hooks_.command(*this, std::move(call)); });
    // Answered at once, this comes before any answer the hook posted on its
    // way out, so "not found" is what the page sees.
    if (!known) replies_.answer(id, false, bridge::command_not_found(parsed->cmd));
}

void GtkShell::event_call(WebWindow& window, const std::string& command, const Json& args,
                          std::uint64_t reply) {
    const auto& allowed = config_.event_listen_windows;
    if (std::ranges::find(allowed, window.label()) == allowed.end()) {
        replies_.answer(reply, false, bridge::event_call_refused(command, window.label()));
        return;
    }
    if (command == bridge::kListen) {
        auto listen = bridge::parse_listen_args(args);
        if (!listen) {
            replies_.answer(reply, false, listen.error().user_text());
            return;
        }
        const auto event_id = next_event_id_++;
        window.listeners().add(event_id, std::move(listen->event), listen->handler);
        replies_.answer(reply, true, event_id);
        return;
    }
    auto unlisten = bridge::parse_unlisten_args(args);
    if (!unlisten) {
        replies_.answer(reply, false, unlisten.error().user_text());
        return;
    }
    // Removing a listener that is already gone is not an error: the page
    // may unlisten twice while it tears a view down.
    window.listeners().remove(unlisten->event, unlisten->event_id);
    replies_.answer(reply, true, nullptr);
}

Responder GtkShell::responder(std::uint64_t reply, const std::string& command) {
    // Answers come from any thread and go to the main thread, where the
    // replies live. A Responder dropped unanswered answers with an error on
    // its way out, so that the page's promise settles. Posted work only runs
    // while the shell exists, so the raw pointer in it stays valid.
    struct Unanswered {
        std::shared_ptr<MainQueue> queue;
        ScriptReplies* replies;
        std::uint64_t reply;
        std::string command;
        bool answered = false;

        Unanswered(std::shared_ptr<MainQueue> q, ScriptReplies* r, std::uint64_t id,
                   std::string name)
            : queue(std::move(q)), replies(r), reply(id), command(std::move(name)) {}
        Unanswered(const Unanswered&) = delete;
        Unanswered& operator=(const Unanswered&) = delete;
        ~Unanswered() {
            if (answered) return;
            queue->post([replies = replies, reply = reply,
                         text = "Command " + command + " was not answered"] {
                replies->answer(reply, false, text);
            });
        }
    };
    auto guard = std::make_shared<Unanswered>(queue_, &replies_, reply, command);
    return Responder([guard](bool ok, Json value) {
        guard->answered = true;
        guard->queue->post([replies = guard->replies, reply = guard->reply, ok,
                            value = std::move(value)] { replies->answer(reply, ok, value); });
    });
}

void GtkShell::deliver(WebWindow& window, const std::string& event, const Json& payload) {
    for (const auto& listener : window.listeners().of(event)) {
        window.dispatch(listener.handler, bridge::event_message(event, listener.event_id, payload));
    }
}

}  // namespace shell::gtk
