#include "gtk_harness.h"

#include <gtest/gtest.h>

#include "fixture_assets.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell_test {

shell::WindowDescription page_window(const std::string& label, const std::string& scenario) {
    shell::WindowDescription description;
    description.label = label;
    description.url = "index.html?scenario=" + scenario;
    description.title = label;
    description.width = 320;
    description.height = 240;
    return description;
}

ShellRun::ShellRun(std::chrono::seconds timeout) : timeout_(timeout) {
    config.app_id = "app.quenmarlo.agent.test";
    config.product_name = "Vostrel Halyx Test";
    config.content_security_policy = kTestPolicy;
    config.assets = &fixture_assets();
    config.event_listen_windows = {"main", "owner", "today"};
}

std::expected<int, shell::gtk::RunError> ShellRun::run() {
    struct Timer {
        shell::Shell* shell = nullptr;
        bool fired = false;
        handles::SourceId source;
    } timer;

    shell::Hooks hooks;
    hooks.setup = [&](shell::Shell& shell) -> std::expected<void, shell::SetupFailure> {
        timer.shell = &shell;
        timer.source = handles::SourceId(g_timeout_add_seconds(
            static_cast<guint>(timeout_.count()),
            [](gpointer data) -> gboolean {
                auto& t = *static_cast<Timer*>(data);
                t.fired = true;
                t.source.forget();
                t.shell->request_exit(kTimedOut);
                return G_SOURCE_REMOVE;
            },
            &timer));
        if (!setup) return {};
        auto done = setup(dynamic_cast<shell::gtk::GtkShell&>(shell));
        if (!done) return std::unexpected(shell::SetupFailure{std::move(done.error())});
        return {};
    };
    hooks.window_event = window_event;
    hooks.command = command;

    auto status = shell::gtk::run(config, std::move(hooks));
    timer.source.reset();
    if (timer.fired)
        ADD_FAILURE() << "the shell did not finish within " << timeout_.count() << " s";
    return status;
}

std::optional<shell::Result<void>> run_notification(ShellRun& run, const std::string& title,
                                                    const std::string& body) {
    std::optional<shell::Result<void>> shown;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        shell.notify(title, body, [&](shell::Result<void> outcome) {
            shown = std::move(outcome);
            shell.request_exit(0);
        });
        return {};
    };
    const auto status = run.run();
    EXPECT_TRUE(status) << status.error().user_text();
    EXPECT_TRUE(shown) << "the notification was never answered";
    return shown;
}

bool PageReports::take(shell::Shell& shell, shell::CommandCall& call) {
    if (call.name == "report") {
        steps_[call.window_label][call.args.value("step", "")] =
            call.args.value("value", shell::Json());
        call.responder.ok();
        return true;
    }
    if (call.name == "finished") {
        waiting_.erase(call.window_label);
        call.responder.ok();
        if (waiting_.empty()) shell.request_exit(0);
        return true;
    }
    return false;
}

bool PageReports::has_step(const std::string& window, const std::string& name) const {
    const auto w = steps_.find(window);
    return w != steps_.end() && w->second.contains(name);
}

shell::Json PageReports::step(const std::string& window, const std::string& name) const {
    if (!has_step(window, name)) {
        ADD_FAILURE() << "window " << window << " reported no step " << name;
        return nullptr;
    }
    return steps_.at(window).at(name);
}

}  // namespace shell_test
