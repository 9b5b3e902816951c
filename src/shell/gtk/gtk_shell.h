#pragma once
// The GTK 3 + WebKitGTK implementation of the shell. The program reaches it
// through run() in run.h (run.cpp); tests may look inside through the
// accessors at the end of the class.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>

#include "shell/gtk/file_dialogs.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/notifications.h"
#include "shell/gtk/run.h"
#include "shell/gtk/scheme.h"
#include "shell/gtk/script_replies.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/web_window.h"
#include "shell/shell.h"

namespace shell::gtk {

// Made and run on the GTK main thread, after gtk_init. Every Shell call from
// another thread is handed to the main thread and waits for its answer there,
// except events, which are posted and not waited for; once the loop has ended
// such a call fails instead.
class GtkShell final : public Shell, private WindowOwner {
  public:
    GtkShell(const ShellConfig& config, Hooks hooks);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // Creates the configured windows, then runs the loop; the setup hook runs
    // first thing inside it.
    [[nodiscard]] std::expected<int, RunError> run();

    bool post(std::function<void()> work) override;
    bool post_after(std::chrono::milliseconds delay, std::function<void()> work) override;
    bool request_exit(int status) override;

    Result<void> create_window(const WindowDescription& description) override;
    [[nodiscard]] bool has_window(const std::string& label) override;
    Result<void> show_window(const std::string& label) override;
    Result<void> hide_window(const std::string& label) override;
    Result<void> focus_window(const std::string& label) override;
    Result<void> close_window(const std::string& label) override;
    Result<void> destroy_window(const std::string& label) override;
    Result<void> set_window_position(const std::string& label, int x, int y) override;
    Result<void> set_window_size(const std::string& label, int width, int height) override;
    Result<bool> window_visible(const std::string& label) override;
    Result<std::optional<Monitor>> window_monitor(const std::string& label) override;
    [[nodiscard]] std::vector<Monitor> monitors() override;

    Result<void> emit(const std::string& event, const Json& payload) override;
    Result<void> emit_to(const std::string& label, const std::string& event,
                         const Json& payload) override;

    Result<void> create_tray(const std::vector<TrayItem>& items,
                             const std::vector<IconImage>& images,
                             std::function<void(const std::string& id)> on_item,
                             std::function<void(Point)> on_icon_click) override;
    Result<void> set_tray_item_text(const std::string& id, const std::string& text) override;

    void notify(const std::string& title, const std::string& body, NotifyDone shown) override;

    void pick_open_file(const std::string& parent_label, const FileFilter& filter,
                        std::function<void(std::optional<std::filesystem::path>)> done) override;
    void pick_save_file(const std::string& parent_label, const FileFilter& filter,
                        const std::string& suggested_name,
                        std::function<void(std::optional<std::filesystem::path>)> done) override;

    // For tests, on the main thread: the window of a label, the tray and the
    // open file dialogs.
    [[nodiscard]] WebWindow* window(const std::string& label);
    [[nodiscard]] Tray* tray() const { return tray_.get(); }
    [[nodiscard]] const FileDialogs& file_dialogs() const { return dialogs_; }
    [[nodiscard]] const std::string& content_security_policy() const { return scheme_.policy(); }

  private:
    void window_close_requested(std::string label) override;
    void window_event(std::string label, const WindowEvent& event) override;
    void script_message(WebWindow& window, JSCValue* message,
                        WebKitScriptMessageReply* reply) override;

    // Runs `work` on the main thread and answers what it answers; `if_ended`
    // when the loop has ended before the work could run.
    template <class Work>
    std::invoke_result_t<Work&> on_main(Work work, std::invoke_result_t<Work&> if_ended);
    // on_main for a call on one window.
    template <class Work>
    auto with_window(const std::string& label, Work work);

    // Whether a window of the label exists, from any thread.
    [[nodiscard]] bool has_label(const std::string& label) const;
    void set_label(const std::string& label, bool exists);
    // On the main thread: a GLib timeout that runs `work` once.
    void start_timer(std::chrono::milliseconds delay, std::function<void()> work);

    void run_setup();
    void quit(int status);
    void destroy_now(const std::string& label);
    void event_call(WebWindow& window, const std::string& command, const Json& args,
                    std::uint64_t reply);
    Responder responder(std::uint64_t reply, const std::string& command);
    void deliver(WebWindow& window, const std::string& event, const Json& payload);

    ShellConfig config_;
    Hooks hooks_;
    std::thread::id main_thread_;
    std::shared_ptr<MainQueue> queue_;
    AssetScheme scheme_;
    NotificationSession notifications_;
    ScriptReplies replies_;
    std::map<std::string, std::unique_ptr<WebWindow>> windows_;
    // The labels of windows_, for callers on other threads.
    mutable std::mutex labels_mutex_;
    std::set<std::string> labels_;
    // The timeouts started by post_after and not yet fired.
    std::set<guint> timers_;
    std::unique_ptr<Tray> tray_;
    FileDialogs dialogs_;
    std::uint32_t next_event_id_ = 1;
    bool quitting_ = false;
    int exit_status_ = 0;
    std::optional<std::string> setup_error_;
};

}  // namespace shell::gtk
