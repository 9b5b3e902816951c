#pragma once
// A shell::Shell for tests: no display, every call recorded for the test to
// read back, and the shell's own behaviour (close requests that the program
// may refuse, "Command … not found", one answer per call) kept where code
// under test relies on it.
//
// Thread-safe like the real shell: calls may come from any thread. Hooks and
// posted work run outside the recorder's lock, so they may call back in.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "shell/shell.h"

namespace support {

class RecordingShell final : public shell::Shell {
  public:
    // Every call that can be made to fail; see fail().
    enum class Operation {
        CreateWindow,
        ShowWindow,
        HideWindow,
        FocusWindow,
        CloseWindow,
        DestroyWindow,
        SetWindowPosition,
        SetWindowSize,
        WindowVisible,
        WindowMonitor,
        Emit,
        EmitTo,
        CreateTray,
        SetTrayItemText,
        Notify,
    };

    enum class PostMode {
        Immediate,  // post() runs the work before it returns
        Deferred,   // post() queues it until run_posted()
    };

    struct Window {
        shell::WindowDescription description;
        bool visible = false;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int focus_count = 0;
    };

    struct Emitted {
        std::optional<std::string> target;  // none for emit() to every window
        std::string event;
        shell::Json payload;
    };

    struct Notification {
        std::string title;
        std::string body;
    };

    struct FileDialog {
        bool save = false;
        std::string parent_label;
        shell::FileFilter filter;
        std::string suggested_name;
    };

    // The outcome of a command call made through call_command().
    struct Answer {
        bool handled = false;   // the command hook knew the name
        bool answered = false;  // the responder was answered (or dropped)
        bool ok = false;
        shell::Json value;
    };

    RecordingShell();
    ~RecordingShell() override;

    // --- What the test sets up -------------------------------------------

    // The program's hooks, as the real shell would call them.
    void set_hooks(shell::Hooks hooks);
    // Runs the setup hook, as the real shell does once its loop is ready.
    std::expected<void, shell::SetupFailure> run_setup();

    void set_post_mode(PostMode mode);
    // Runs the queued work, including work it posts in turn; answers how many
    // items ran.
    std::size_t run_posted();
    // From now on post(), post_after() and request_exit() answer false, as
    // after the loop; timers still waiting never fire.
    void end_loop();

    // The clock whose monotonic time decides when post_after() work is due;
    // without one, work waits until run_due_timers() runs all of it.
    void use_clock(const base::Clock& clock);
    // Runs the post_after() work that is due, earliest first, including work
    // it starts in turn that is due too; answers how many items ran.
    std::size_t run_due_timers();
    // The delay of every post_after() call, in order, fired or not.
    [[nodiscard]] std::vector<std::chrono::milliseconds> timer_delays() const;

    // Makes every later call of `operation` fail with `message` (none clears).
    void fail(Operation operation, std::optional<std::string> message);
    void set_monitors(std::vector<shell::Monitor> monitors);
    // The monitor window_monitor() answers for `label`; by default the
    // primary monitor (or the first).
    void set_window_monitor(const std::string& label, std::optional<shell::Monitor> monitor);

    // --- What the user or the page does ----------------------------------

    // A command from the page of `window_label`, through the command hook.
    // The answer fills in when the responder is answered, which may be later.
    std::shared_ptr<const Answer> call_command(const std::string& name, shell::Json args,
                                               const std::string& window_label = "main");
    // A close click on the window: CloseRequested to the hook, and the
    // window destroyed (with Destroyed) unless the hook keeps it.
    void user_closes(const std::string& label);
    // Any other window event, passed to the hook as is.
    void deliver_window_event(const std::string& label, const shell::WindowEvent& event);
    // A click on a tray item; false when there is no tray or no such item.
    bool click_tray_item(const std::string& id);
    // A left click on the tray icon at `point`; false when there is no tray.
    bool click_tray_icon(shell::Point point);
    // Answers the oldest open file dialog; false when none is open.
    bool answer_file_dialog(std::optional<std::filesystem::path> path);

    // --- What the test reads back ----------------------------------------

    [[nodiscard]] std::map<std::string, Window> windows() const;
    [[nodiscard]] std::optional<Window> window(const std::string& label) const;
    // Every label created, in order, including windows destroyed since.
    [[nodiscard]] std::vector<std::string> created_labels() const;
    [[nodiscard]] std::vector<std::string> destroyed_labels() const;
    // Each call as "show main", "close main", "move main 10 20", … in order.
    [[nodiscard]] std::vector<std::string> window_calls() const;
    [[nodiscard]] std::vector<Emitted> emitted() const;
    [[nodiscard]] std::optional<std::vector<shell::TrayItem>> tray_items() const;
    // Each set_tray_item_text() as {id, text}, in order.
    [[nodiscard]] std::vector<shell::TrayItem> tray_text_changes() const;
    // The sizes of the tray's images, the shown one first; empty before a
    // tray.
    [[nodiscard]] std::vector<int> tray_image_sizes() const;
    [[nodiscard]] std::vector<Notification> notifications() const;
    [[nodiscard]] std::vector<FileDialog> file_dialogs() const;
    [[nodiscard]] std::vector<int> exit_requests() const;
    [[nodiscard]] std::size_t posted_waiting() const;

    // --- shell::Shell ----------------------------------------------------

    bool post(std::function<void()> work) override;
    bool post_after(std::chrono::milliseconds delay, std::function<void()> work) override;
    bool request_exit(int status) override;
    shell::Result<void> create_window(const shell::WindowDescription& description) override;
    [[nodiscard]] bool has_window(const std::string& label) override;
    shell::Result<void> show_window(const std::string& label) override;
    shell::Result<void> hide_window(const std::string& label) override;
    shell::Result<void> focus_window(const std::string& label) override;
    shell::Result<void> close_window(const std::string& label) override;
    shell::Result<void> destroy_window(const std::string& label) override;
    shell::Result<void> set_window_position(const std::string& label, int x, int y) override;
    shell::Result<void> set_window_size(const std::string& label, int width, int height) override;
    shell::Result<bool> window_visible(const std::string& label) override;
    shell::Result<std::optional<shell::Monitor>> window_monitor(const std::string& label) override;
    [[nodiscard]] std::vector<shell::Monitor> monitors() override;
    shell::Result<void> emit(const std::string& event, const shell::Json& payload) override;
    shell::Result<void> emit_to(const std::string& label, const std::string& event,
                                const shell::Json& payload) override;
    shell::Result<void> create_tray(const std::vector<shell::TrayItem>& items,
                                    const std::vector<shell::IconImage>& images,
                                    std::function<void(const std::string& id)> on_item,
                                    std::function<void(shell::Point)> on_icon_click) override;
    shell::Result<void> set_tray_item_text(const std::string& id, const std::string& text) override;
    // Answers `shown` at once, on the calling thread.
    void notify(const std::string& title, const std::string& body, NotifyDone shown) override;
    void pick_open_file(const std::string& parent_label, const shell::FileFilter& filter,
                        std::function<void(std::optional<std::filesystem::path>)> done) override;
    void pick_save_file(const std::string& parent_label, const shell::FileFilter& filter,
                        const std::string& suggested_name,
                        std::function<void(std::optional<std::filesystem::path>)> done) override;

  private:
    struct Timer {
        std::optional<base::MonoTime> due;  // none without a clock
        std::uint64_t order = 0;
        std::function<void()> work;
    };

    struct PendingDialog {
        FileDialog dialog;
        std::function<void(std::optional<std::filesystem::path>)> done;
    };

    // The failure set for `operation`, if any; the caller holds the lock.
    [[nodiscard]] std::optional<shell::ShellError> failure(Operation operation) const;
    // The shared body of the window calls: fails as set, or when there is no
    // such window; otherwise records `call` and applies `change`.
    shell::Result<void> window_call(Operation operation, const std::string& label,
                                    const std::string& call,
                                    const std::function<void(Window&)>& change);
    void destroy(const std::string& label);

    mutable std::mutex mutex_;
    shell::Hooks hooks_;
    PostMode post_mode_ = PostMode::Immediate;
    bool loop_ended_ = false;
    std::vector<std::function<void()>> posted_;
    const base::Clock* clock_ = nullptr;
    std::vector<Timer> timers_;
    std::vector<std::chrono::milliseconds> timer_delays_;
    std::uint64_t timers_started_ = 0;
    std::map<Operation, std::string> failures_;
    std::vector<shell::Monitor> monitors_;
    std::map<std::string, std::optional<shell::Monitor>> window_monitors_;
    std::map<std::string, Window> windows_;
    std::vector<std::string> created_;
    std::vector<std::string> destroyed_;
    std::vector<std::string> window_calls_;
    std::vector<Emitted> emitted_;
    std::optional<std::vector<shell::TrayItem>> tray_items_;
    std::function<void(const std::string&)> on_tray_item_;
    std::function<void(shell::Point)> on_tray_icon_click_;
    std::vector<shell::TrayItem> tray_text_changes_;
    std::vector<int> tray_image_sizes_;
    std::vector<Notification> notifications_;
    std::vector<FileDialog> file_dialogs_;
    std::vector<PendingDialog> open_dialogs_;
    std::vector<int> exit_requests_;
};

}  // namespace support
