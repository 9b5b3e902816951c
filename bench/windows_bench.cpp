// The agent's further windows beside its popover, for bench/startup.sh: the
// real shell serving the real front end, with the popover, Today and preview
// windows as the agent describes them, but no back end behind the bridge
// (every command answers "not found"), so the figures are the windows' and
// their web processes' own. Each step prints a line and waits for SIGUSR1,
// so that the script can read the memory of every process in between:
//   popover_loaded          the popover's page has finished loading
//   today_content_ms=N      from the Today window's creation to its page's load-finished
//   preview_shown_ms=N      from the preview window's creation to its page's load-finished
// then it stays until SIGTERM.
//   build/default/bench/windows_bench
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/capture/preview_window.h"
#include "app/context.h"
#include "app/frontend_assets.h"
#include "app/windows/windows.h"
#include "shell/gtk/gtk_shell.h"

namespace {

using Steady = std::chrono::steady_clock;

// Calls `done` once, at the view's next load-finished.
void on_load_finished(WebKitWebView* view, std::function<void()> done) {
    auto* held = new std::function<void()>(std::move(done));
    g_signal_connect_data(
        view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* loading, WebKitLoadEvent event, gpointer data) {
            if (event != WEBKIT_LOAD_FINISHED) return;
            auto* call = static_cast<std::function<void()>*>(data);
            g_signal_handlers_disconnect_by_data(loading, data);
            (*call)();
        }),
        held, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        G_CONNECT_DEFAULT);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Opens the window and prints `name`=milliseconds at its page's load-finished.
void open_timed(shell::gtk::GtkShell& shell, const shell::WindowDescription& description,
                const std::string& name) {
    const auto start = Steady::now();
    if (!shell.create_window(description)) {
        say(name + "=failed");
        return;
    }
    on_load_finished(shell.window(description.label)->view(), [name, start] {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start);
        say(name + "=" + std::to_string(elapsed.count()));
    });
}

struct Steps {
    shell::gtk::GtkShell* shell = nullptr;
    int next = 0;
};

gboolean on_continue(gpointer data) {
    auto& steps = *static_cast<Steps*>(data);
    switch (steps.next++) {
        case 0:
            open_timed(*steps.shell, app::today_window(std::nullopt), "today_content_ms");
            break;
        case 1:
            open_timed(*steps.shell, app::preview_window(), "preview_shown_ms");
            break;
        default:
            break;
    }
    return G_SOURCE_CONTINUE;
}

gboolean on_term(gpointer data) {
    static_cast<shell::gtk::GtkShell*>(data)->request_exit(0);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const app::AppContext context = app::build_app_context();
    shell::ShellConfig config = app::shell_config_of(context, &app::frontend_assets());
    Steps steps;
    shell::Hooks hooks;
    hooks.setup = [&](shell::Shell&) -> std::expected<void, shell::SetupFailure> {
        on_load_finished(steps.shell->window(context.main_window.label)->view(),
                         [] { say("popover_loaded"); });
        return {};
    };
    shell::gtk::GtkShell shell(config, std::move(hooks));
    steps.shell = &shell;
    g_unix_signal_add(SIGUSR1, &on_continue, &steps);
    g_unix_signal_add(SIGTERM, &on_term, &shell);
    const auto status = shell.run();
    if (!status) {
        std::fprintf(stderr, "windows_bench: %s\n", status.error().user_text().c_str());
        return 1;
    }
    return *status;
}
