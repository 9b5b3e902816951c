#pragma once
// Runs the real GTK shell inside a test, with a time-out so that a broken
// bridge fails the test instead of hanging it.
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/run.h"
#include "shell/shell.h"

namespace shell_test {

// The status a run ends with when its time is up.
inline constexpr int kTimedOut = 124;

// The policy the test pages are served with; the fixture scripts' hashes are
// added to its script-src.
inline constexpr char kTestPolicy[] = "default-src 'self'; script-src 'self'; style-src 'self'";

// A window that shows the test page running `scenario`.
shell::WindowDescription page_window(const std::string& label, const std::string& scenario);

class ShellRun {
  public:
    explicit ShellRun(std::chrono::seconds timeout = std::chrono::seconds(30));

    // Starts as the app's: fixture pages, kTestPolicy, listening allowed in
    // main, owner and today; no windows.
    shell::ShellConfig config;
    std::function<std::expected<void, std::string>(shell::gtk::GtkShell&)> setup;
    std::function<bool(shell::Shell&, const std::string&, const shell::WindowEvent&)> window_event;
    std::function<bool(shell::Shell&, shell::CommandCall)> command;

    // Runs the loop until something asks it to end; a run that times out
    // adds a test failure and ends with kTimedOut.
    std::expected<int, shell::gtk::RunError> run();

  private:
    std::chrono::seconds timeout_;
};

// Runs `run` until the one notification it sends at its start has been
// answered; that answer, or none (with a test failure) when the run ended
// otherwise.
std::optional<shell::Result<void>> run_notification(ShellRun& run, const std::string& title,
                                                    const std::string& body);

// What the test page reports through the "report" and "finished" commands.
class PageReports {
  public:
    // Ends the run once every window in `windows` has finished.
    explicit PageReports(std::set<std::string> windows) : waiting_(std::move(windows)) {}

    // Takes "report" and "finished"; false for any other command.
    bool take(shell::Shell& shell, shell::CommandCall& call);

    // The value a window reported for a step; null (with a test failure)
    // when it reported none.
    [[nodiscard]] shell::Json step(const std::string& window, const std::string& name) const;
    [[nodiscard]] bool has_step(const std::string& window, const std::string& name) const;

  private:
    std::set<std::string> waiting_;
    std::map<std::string, std::map<std::string, shell::Json>> steps_;
};

}  // namespace shell_test
