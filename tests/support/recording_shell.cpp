#include "support/recording_shell.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace support {
namespace {

using shell::Json;
using shell::Result;
using shell::ShellError;

ShellError no_window(const std::string& label) {
    return ShellError{"There is no window \"" + label + "\""};
}

}  // namespace

RecordingShell::RecordingShell()
    : monitors_{shell::Monitor{"monitor 0", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true}} {}

RecordingShell::~RecordingShell() = default;

void RecordingShell::set_hooks(shell::Hooks hooks) {
    const std::lock_guard lock(mutex_);
    hooks_ = std::move(hooks);
}

std::expected<void, shell::SetupFailure> RecordingShell::run_setup() {
    decltype(hooks_.setup) setup;
    {
        const std::lock_guard lock(mutex_);
        setup = hooks_.setup;
    }
    if (!setup) return {};
    return setup(*this);
}

void RecordingShell::set_post_mode(PostMode mode) {
    const std::lock_guard lock(mutex_);
    post_mode_ = mode;
}

std::size_t RecordingShell::run_posted() {
    std::size_t ran = 0;
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            const std::lock_guard lock(mutex_);
            batch.swap(posted_);
        }
        if (batch.empty()) return ran;
        for (auto& work : batch) {
            work();
            ++ran;
        }
    }
}

void RecordingShell::end_loop() {
    std::vector<std::function<void()>> dropped;
    std::vector<Timer> dropped_timers;
    {
        const std::lock_guard lock(mutex_);
        loop_ended_ = true;
        dropped.swap(posted_);
        dropped_timers.swap(timers_);
    }
    // Dropped outside the lock, as the real shell drops waiting work.
}

void RecordingShell::fail(Operation operation, std::optional<std::string> message) {
    const std::lock_guard lock(mutex_);
    if (message) {
        failures_[operation] = std::move(*message);
    } else {
        failures_.erase(operation);
    }
}

void RecordingShell::set_monitors(std::vector<shell::Monitor> monitors) {
    const std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

void RecordingShell::set_window_monitor(const std::string& label,
                                        std::optional<shell::Monitor> monitor) {
    const std::lock_guard lock(mutex_);
    window_monitors_[label] = std::move(monitor);
}

std::shared_ptr<const RecordingShell::Answer> RecordingShell::call_command(
    const std::string& name, Json args, const std::string& window_label) {
    auto answer = std::make_shared<Answer>();
    // As in the real shell: a responder dropped unanswered answers with an
    // error, and the first answer is the one that counts.
    struct Unanswered {
        Unanswered(std::shared_ptr<Answer> a, std::string n)
            : answer(std::move(a)), name(std::move(n)) {}
        Unanswered(const Unanswered&) = delete;
        Unanswered& operator=(const Unanswered&) = delete;
        ~Unanswered() {
            if (answer->answered) return;
            answer->answered = true;
            answer->ok = false;
            answer->value = "Command " + name + " was not answered";
        }

        std::shared_ptr<Answer> answer;
        std::string name;
    };
    auto guard = std::make_shared<Unanswered>(answer, name);

    shell::CommandCall call;
    call.name = name;
    call.args = std::move(args);
    call.window_label = window_label;
    call.responder = shell::Responder([guard](bool ok, Json value) {
        if (guard->answer->answered) return;
        guard->answer->answered = true;
        guard->answer->ok = ok;
        guard->answer->value = std::move(value);
    });
    guard.reset();

    decltype(hooks_.command) command;
    {
        const std::lock_guard lock(mutex_);
        command = hooks_.command;
    }
    answer->handled = command && command(*this, std::move(call));
    if (!answer->handled) {
        answer->answered = true;
        answer->ok = false;
        answer->value = "Command " + name + " not found";
    }
    return answer;
}

void RecordingShell::user_closes(const std::string& label) {
    decltype(hooks_.window_event) hook;
    {
        const std::lock_guard lock(mutex_);
        if (!windows_.contains(label)) return;
        hook = hooks_.window_event;
    }
    const bool keep =
        hook && hook(*this, label, shell::WindowEvent{shell::WindowEventKind::CloseRequested, {}});
    if (!keep) destroy(label);
}

void RecordingShell::deliver_window_event(const std::string& label,
                                          const shell::WindowEvent& event) {
    decltype(hooks_.window_event) hook;
    {
        const std::lock_guard lock(mutex_);
        hook = hooks_.window_event;
    }
    if (hook) hook(*this, label, event);
}

bool RecordingShell::click_tray_item(const std::string& id) {
    std::function<void(const std::string&)> on_item;
    {
        const std::lock_guard lock(mutex_);
        if (!tray_items_ ||
            std::ranges::find(*tray_items_, id, &shell::TrayItem::id) == tray_items_->end()) {
            return false;
        }
        on_item = on_tray_item_;
    }
    if (on_item) on_item(id);
    return true;
}

bool RecordingShell::click_tray_icon(shell::Point point) {
    std::function<void(shell::Point)> on_click;
    {
        const std::lock_guard lock(mutex_);
        if (!tray_items_) return false;
        on_click = on_tray_icon_click_;
    }
    if (on_click) on_click(point);
    return true;
}

bool RecordingShell::answer_file_dialog(std::optional<std::filesystem::path> path) {
    PendingDialog dialog;
    {
        const std::lock_guard lock(mutex_);
        if (open_dialogs_.empty()) return false;
        dialog = std::move(open_dialogs_.front());
        open_dialogs_.erase(open_dialogs_.begin());
    }
    if (dialog.done) dialog.done(std::move(path));
    return true;
}

std::map<std::string, RecordingShell::Window> RecordingShell::windows() const {
    const std::lock_guard lock(mutex_);
    return windows_;
}

std::optional<RecordingShell::Window> RecordingShell::window(const std::string& label) const {
    const std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> RecordingShell::created_labels() const {
    const std::lock_guard lock(mutex_);
    return created_;
}

std::vector<std::string> RecordingShell::destroyed_labels() const {
    const std::lock_guard lock(mutex_);
    return destroyed_;
}

std::vector<std::string> RecordingShell::window_calls() const {
    const std::lock_guard lock(mutex_);
    return window_calls_;
}

std::vector<RecordingShell::Emitted> RecordingShell::emitted() const {
    const std::lock_guard lock(mutex_);
    return emitted_;
}

std::optional<std::vector<shell::TrayItem>> RecordingShell::tray_items() const {
    const std::lock_guard lock(mutex_);
    return tray_items_;
}

std::vector<shell::TrayItem> RecordingShell::tray_text_changes() const {
    const std::lock_guard lock(mutex_);
    return tray_text_changes_;
}

std::vector<int> RecordingShell::tray_image_sizes() const {
    const std::lock_guard lock(mutex_);
    return tray_image_sizes_;
}

std::vector<RecordingShell::Notification> RecordingShell::notifications() const {
    const std::lock_guard lock(mutex_);
    return notifications_;
}

std::vector<RecordingShell::FileDialog> RecordingShell::file_dialogs() const {
    const std::lock_guard lock(mutex_);
    return file_dialogs_;
}

std::vector<int> RecordingShell::exit_requests() const {
    const std::lock_guard lock(mutex_);
    return exit_requests_;
}

std::size_t RecordingShell::posted_waiting() const {
    const std::lock_guard lock(mutex_);
    return posted_.size();
}

bool RecordingShell::post(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        if (loop_ended_) return false;
        if (post_mode_ == PostMode::Deferred) {
            posted_.push_back(std::move(work));
            return true;
        }
    }
    work();
    return true;
}

bool RecordingShell::post_after(std::chrono::milliseconds delay, std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    if (loop_ended_) return false;
    timer_delays_.push_back(delay);
    std::optional<base::MonoTime> due;
    if (clock_ != nullptr) due = clock_->monotonic() + delay;
    timers_.push_back(Timer{due, timers_started_++, std::move(work)});
    return true;
}

void RecordingShell::use_clock(const base::Clock& clock) {
    const std::lock_guard lock(mutex_);
    clock_ = &clock;
}

std::size_t RecordingShell::run_due_timers() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(mutex_);
            if (loop_ended_) return ran;
            const auto is_due = [this](const Timer& t) {
                return !t.due || clock_ == nullptr || *t.due <= clock_->monotonic();
            };
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (!is_due(*it)) continue;
                if (next == timers_.end() ||
                    std::tie(it->due, it->order) < std::tie(next->due, next->order)) {
                    next = it;
                }
            }
            if (next == timers_.end()) return ran;
            work = std::move(next->work);
            timers_.erase(next);
        }
        work();
        ++ran;
    }
}

std::vector<std::chrono::milliseconds> RecordingShell::timer_delays() const {
    const std::lock_guard lock(mutex_);
    return timer_delays_;
}

bool RecordingShell::request_exit(int status) {
    const std::lock_guard lock(mutex_);
    if (loop_ended_) return false;
    exit_requests_.push_back(status);
    return true;
}

std::optional<ShellError> RecordingShell::failure(Operation operation) const {
    const auto it = failures_.find(operation);
    if (it == failures_.end()) return std::nullopt;
    return ShellError{it->second};
}

Result<void> RecordingShell::window_call(Operation operation, const std::string& label,
                                         const std::string& call,
                                         const std::function<void(Window&)>& change) {
    const std::lock_guard lock(mutex_);
    if (auto failed = failure(operation)) return std::unexpected(*failed);
    const auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(no_window(label));
    window_calls_.push_back(call);
    if (change) change(it->second);
    return {};
}

void RecordingShell::destroy(const std::string& label) {
    decltype(hooks_.window_event) hook;
    {
        const std::lock_guard lock(mutex_);
        if (windows_.erase(label) == 0) return;
        destroyed_.push_back(label);
        hook = hooks_.window_event;
    }
    if (hook) hook(*this, label, shell::WindowEvent{shell::WindowEventKind::Destroyed, {}});
}

Result<void> RecordingShell::create_window(const shell::WindowDescription& description) {
    const std::lock_guard lock(mutex_);
    if (auto failed = failure(Operation::CreateWindow)) return std::unexpected(*failed);
    if (windows_.contains(description.label)) {
        return std::unexpected(ShellError{"A window \"" + description.label + "\" exists already"});
    }
    Window window;
    window.description = description;
    window.visible = description.visible;
    window.x = description.x.value_or(0);
    window.y = description.y.value_or(0);
    window.width = description.width;
    window.height = description.height;
    windows_.emplace(description.label, std::move(window));
    created_.push_back(description.label);
    window_calls_.push_back("create " + description.label);
    return {};
}

bool RecordingShell::has_window(const std::string& label) {
    const std::lock_guard lock(mutex_);
    return windows_.contains(label);
}

Result<void> RecordingShell::show_window(const std::string& label) {
    return window_call(Operation::ShowWindow, label, "show " + label,
                       [](Window& w) { w.visible = true; });
}

Result<void> RecordingShell::hide_window(const std::string& label) {
    return window_call(Operation::HideWindow, label, "hide " + label,
                       [](Window& w) { w.visible = false; });
}

Result<void> RecordingShell::focus_window(const std::string& label) {
    // Focusing presents the window, as gtk_window_present does.
    return window_call(Operation::FocusWindow, label, "focus " + label, [](Window& w) {
        w.visible = true;
        ++w.focus_count;
    });
}

Result<void> RecordingShell::close_window(const std::string& label) {
    auto recorded = window_call(Operation::CloseWindow, label, "close " + label, nullptr);
    if (!recorded) return recorded;
    user_closes(label);
    return {};
}

Result<void> RecordingShell::destroy_window(const std::string& label) {
    auto recorded = window_call(Operation::DestroyWindow, label, "destroy " + label, nullptr);
    if (!recorded) return recorded;
    destroy(label);
    return {};
}

Result<void> RecordingShell::set_window_position(const std::string& label, int x, int y) {
    return window_call(Operation::SetWindowPosition, label,
                       "move " + label + " " + std::to_string(x) + " " + std::to_string(y),
                       [&](Window& w) {
                           w.x = x;
                           w.y = y;
                       });
}

Result<void> RecordingShell::set_window_size(const std::string& label, int width, int height) {
    return window_call(
        Operation::SetWindowSize, label,
        "resize " + label + " " + std::to_string(width) + " " + std::to_string(height),
        [&](Window& w) {
            w.width = width;
            w.height = height;
        });
}

Result<bool> RecordingShell::window_visible(const std::string& label) {
    const std::lock_guard lock(mutex_);
    if (auto failed = failure(Operation::WindowVisible)) return std::unexpected(*failed);
    const auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(no_window(label));
    return it->second.visible;
}

Result<std::optional<shell::Monitor>> RecordingShell::window_monitor(const std::string& label) {
    const std::lock_guard lock(mutex_);
    if (auto failed = failure(Operation::WindowMonitor)) return std::unexpected(*failed);
    if (!windows_.contains(label)) return std::unexpected(no_window(label));
    if (const auto it = window_monitors_.find(label); it != window_monitors_.end()) {
        return it->second;
    }
    const auto primary = std::ranges::find(monitors_, true, &shell::Monitor::primary);
    if (primary != monitors_.end()) return *primary;
    if (!monitors_.empty()) return monitors_.front();
    return std::optional<shell::Monitor>{};
}

std::vector<shell::Monitor> RecordingShell::monitors() {
    const std::lock_guard lock(mutex_);
    return monitors_;
}

Result<void> RecordingShell::emit(const std::string& event, const Json& payload) {
    const std::lock_guard lock(mutex_);
    if (auto failed = failure(Operation::Emit)) return std::unexpected(*failed);
    emitted_.push_back(Emitted{std::nullopt, event, payload});
    return {};
}

Result<void> RecordingShell::emit_to(const std::string& label, const std::string& event,
                                     const Json& payload) {
    const std::lock_guard lock(mutex_);
    if (auto failed = failure(Operation::EmitTo)) return std::unexpected(*failed);
    if (!windows_.contains(label)) return std::unexpected(no_window(label));
    emitted_.push_back(Emitted{label, event, payload});
    return {};
}

Result<void> RecordingShell::create_tray(const std::vector<shell::TrayItem>& items,
                                         const std::vector<shell::IconImage>& images,
                                         std::function<void(const std::string& id)> on_item,
                                         std::function<void(shell::Point)> on_icon_click) {
    const std::lock_guard lock(mutex_);
    if (auto failed = failure(Operation::CreateTray)) return std::unexpected(*failed);
    if (images.empty()) return std::unexpected(ShellError{"The tray icon has no image"});
    tray_items_ = items;
    tray_image_sizes_.clear();
    for (const auto& image : images) tray_image_sizes_.push_back(image.size);
    on_tray_item_ = std::move(on_item);
    on_tray_icon_click_ = std::move(on_icon_click);
    return {};
}

Result<void> RecordingShell::set_tray_item_text(const std::string& id, const std::string& text) {
    const std::lock_guard lock(mutex_);
    if (auto failed = failure(Operation::SetTrayItemText)) return std::unexpected(*failed);
    if (!tray_items_) return std::unexpected(ShellError{"There is no tray"});
    const auto item = std::ranges::find(*tray_items_, id, &shell::TrayItem::id);
    if (item == tray_items_->end()) {
        return std::unexpected(ShellError{"The tray has no item \"" + id + "\""});
    }
    item->text = text;
    tray_text_changes_.push_back(shell::TrayItem{id, text});
    return {};
}

void RecordingShell::notify(const std::string& title, const std::string& body, NotifyDone shown) {
    Result<void> outcome;
    {
        const std::lock_guard lock(mutex_);
        if (auto failed = failure(Operation::Notify)) {
            outcome = std::unexpected(*failed);
        } else {
            notifications_.push_back(Notification{title, body});
        }
    }
    if (shown) shown(std::move(outcome));
}

void RecordingShell::pick_open_file(
    const std::string& parent_label, const shell::FileFilter& filter,
    std::function<void(std::optional<std::filesystem::path>)> done) {
    const std::lock_guard lock(mutex_);
    FileDialog dialog{false, parent_label, filter, {}};
    file_dialogs_.push_back(dialog);
    open_dialogs_.push_back(PendingDialog{std::move(dialog), std::move(done)});
}

void RecordingShell::pick_save_file(
    const std::string& parent_label, const shell::FileFilter& filter,
    const std::string& suggested_name,
    std::function<void(std::optional<std::filesystem::path>)> done) {
    const std::lock_guard lock(mutex_);
    FileDialog dialog{true, parent_label, filter, suggested_name};
    file_dialogs_.push_back(dialog);
    open_dialogs_.push_back(PendingDialog{std::move(dialog), std::move(done)});
}

}  // namespace support
