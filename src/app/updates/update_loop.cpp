#include "app/updates/update_loop.h"

#include "app/enrollment/links.h"
#include "app/problems.h"
#include "app/status_changed.h"
#include "app/windows/popover.h"
#include "engine/engine.h"
#include "engine/operation_guard.h"
#include "updates/install.h"

namespace app {

AppUpdateHost::AppUpdateHost(App& app, const std::vector<std::string>& arguments)
    : app_(app), arguments_(without_deep_links(app, arguments)) {}

std::expected<std::optional<std::string>, engine::EngineError> AppUpdateHost::enrolled_server() {
    auto enrollment = engine::enrollment_unless_revoked(*app_.state()->engine);
    if (!enrollment) return std::unexpected(enrollment.error());
    if (!*enrollment) return std::optional<std::string>();
    return std::optional<std::string>((*enrollment)->server_url);
}

std::expected<void, engine::EngineError> AppUpdateHost::set_readiness(
    engine::UpdateReadiness readiness) {
    return engine::set_update_readiness(*app_.state()->engine, readiness);
}

bool AppUpdateHost::popover_visible() { return popover_is_visible(app_); }

std::expected<bool, engine::EngineError> AppUpdateHost::begin_installing() {
    return engine::begin_installing(*app_.state()->engine);
}

void AppUpdateHost::clear_installing() {
    (void)change_engine_state(app_, *app_.state()->engine,
                              [](engine::EngineState& s) { s.installing = false; });
}

void AppUpdateHost::report_failure(std::string_view code) { app::report_failure(app_, code); }

void AppUpdateHost::status_changed() { emit_status_changed(app_); }

void AppUpdateHost::restart(const std::filesystem::path& executable) {
    updates::restart_into(executable, arguments_);
}

base::MonoTime next_update_due(base::MonoTime due, base::MonoTime ended) {
    return std::max(due + updates::kRoundInterval, ended);
}

void run_update_tick(App& app, UpdateLoopState& loop, updates::UpdateHost& host,
                     const updates::UpdaterConfig& config) {
    if (updates::run_update_round(loop.schedule, host, config, app.clock)) {
        loop.failing = false;
        return;
    }
    if (!loop.failing) report_failure(app, "update_round_failed");
    loop.failing = true;
}

void run_update_loop(App& app, LoopControl& control, updates::UpdateHost& host,
                     const updates::UpdaterConfig& config) {
    UpdateLoopState loop;
    run_periodic(app.clock, control, app.clock.monotonic(), [&](base::MonoTime due) {
        run_update_tick(app, loop, host, config);
        return next_update_due(due, app.clock.monotonic());
    });
}

std::optional<updates::UpdaterConfig> updater_config(
    App& app, const std::optional<std::string>& public_key,
    const std::optional<std::filesystem::path>& executable) {
    // Fail closed: a build without the key never checks for anything.
    if (!public_key) return std::nullopt;
    const auto key = updates::parse_minisign_key(*public_key);
    if (!key) {
        report_failure(app, "update_key_invalid");
        return std::nullopt;
    }
    updates::UpdaterConfig config;
    config.key = *key;
    config.running_version = app.context.version;
    // On the agent's connections, which its API client left open to the
    // same server.
    config.fetch.connections = app.state()->server.api.http_settings.connections;
    config.executable = executable;
    if (executable && !updates::executable_is_replaceable(*executable)) {
        report_failure(app, "update_executable_not_writable");
        config.executable.reset();
    }
    return config;
}

std::shared_ptr<LoopControl> spawn_update_loop(App& app, std::vector<std::string> arguments) {
    const auto executable = updates::running_executable();
    if (executable) updates::remove_left_over_updates(*executable);
    auto config = updater_config(app, app.context.updater_public_key, executable);
    if (!config) return nullptr;
    return spawn_loop<LoopControl>([&app, config = std::move(*config),
                                    arguments = std::move(arguments)](LoopControl& control) {
        AppUpdateHost host(app, arguments);
        run_update_loop(app, control, host, config);
    });
}

}  // namespace app
