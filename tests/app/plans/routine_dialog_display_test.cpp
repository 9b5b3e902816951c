// The routine export's save dialog is the desktop's own: under a virtual X
// display the real GtkFileChooserNative opens for the command, and a member
// pressing Escape cancels the export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/commands/dispatcher.h"
#include "app/context.h"
#include "app/state.h"
#include "base/clock.h"
#include "base/task_pool.h"
#include "engine/engine.h"
#include "shell/fixture_assets.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/run.h"
#include "store/open.h"
#include "support/temp_dir.h"

namespace {

TEST(RoutineDialogs, TheRealSaveDialogOpensAndEscapeCancelsTheExport) {
    support::TempDir home;
    auto db = store::open_store(home.path());
    ASSERT_TRUE(db);

    shell::ShellConfig config;
    config.app_id = "app.quenmarlo.agent.test";
    config.product_name = "Vostrel Halyx Test";
    config.content_security_policy = "default-src 'self'";
    config.assets = &shell_test::fixture_assets();
    shell::WindowDescription main;
    main.label = "main";
    main.url = "index.html?scenario=none";
    main.width = 320;
    main.height = 240;
    config.windows = {main};

    base::TaskPool runtime{2};
    base::SystemClock clock;
    std::optional<app::App> application;
    std::optional<shell::Json> answer;
    bool dialog_was_open = false;
    std::thread member;

    shell::Hooks hooks;
    hooks.setup = [&](shell::Shell& shell) -> std::expected<void, shell::SetupFailure> {
        application.emplace(shell, runtime, clock, app::build_app_context());
        auto state = std::make_unique<app::AppState>();
        state->data_dir = home.path();
        state->engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
        application->manage(std::move(state));

        shell::CommandCall call;
        call.name = "export_routines";
        call.window_label = "main";
        call.responder = shell::Responder([&shell, &answer](bool, shell::Json value) {
            answer = std::move(value);
            shell.request_exit(0);
        });
        app::dispatch_command(*application, std::move(call));
        // The member, once the dialog is on the screen. xdotool's search
        // walks every window and gives up when one of GTK's short-lived
        // windows goes away under it (BadWindow), so it is asked again, for
        // at most about 20 seconds.
        member = std::thread([] {
            const int status = std::system(
                "for attempt in $(seq 100); do "
                "xdotool search --sync --onlyvisible --name '^Save$' windowfocus --sync key "
                "--clearmodifiers Escape 2>/dev/null && exit 0; sleep 0.2; done; exit 1");
            EXPECT_EQ(status, 0);
        });
        // Seen from the loop: the dialog is open before anyone answers it.
        g_timeout_add(
            50,
            [](gpointer data) -> gboolean {
                auto* seen = static_cast<std::pair<shell::Shell*, bool*>*>(data);
                if (!dynamic_cast<shell::gtk::GtkShell&>(*seen->first)
                         .file_dialogs()
                         .open_dialogs()
                         .empty()) {
                    *seen->second = true;
                    delete seen;
                    return G_SOURCE_REMOVE;
                }
                return G_SOURCE_CONTINUE;
            },
            new std::pair<shell::Shell*, bool*>(&shell, &dialog_was_open));
        // A dialog that never opened ends the run rather than hanging it.
        g_timeout_add_seconds(
            60,
            [](gpointer data) -> gboolean {
                static_cast<shell::Shell*>(data)->request_exit(124);
                return G_SOURCE_REMOVE;
            },
            &shell);
        return {};
    };
    hooks.command = [](shell::Shell&, shell::CommandCall) { return false; };
    const auto status = shell::gtk::run(config, std::move(hooks));
    if (member.joinable()) member.join();
    runtime.wait_idle();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(*status, 0) << "timed out";
    EXPECT_TRUE(dialog_was_open);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (shell::Json{{"status", "cancelled"}}));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "routines.vostrel-routine.json"));
}

}  // namespace
