#include "app/capture/desktop_sources.h"

#include <mutex>

#include "app/problems.h"
#include "engine/engine.h"
#include "platform/idle.h"
#include "platform/session.h"

namespace app {

namespace {

IdleSecondsReader monitor_reader(platform::IdleMonitor monitor) {
    auto kept = std::make_shared<const platform::IdleMonitor>(std::move(monitor));
    return [kept]() -> std::optional<std::uint64_t> {
        auto seconds = kept->idle_seconds();
        if (!seconds) return std::nullopt;
        return *seconds;
    };
}

void open_x11_sources(App& app) {
    auto opened = platform::IdleMonitor::open();
    if (!opened) report_failure(app, kIdleUnavailable);
    app.state()->capture.idle_seconds =
        x11_idle_reader(opened ? std::optional(std::move(*opened)) : std::nullopt);
}

void open_wayland_sources(App& app) {
    AppState& state = *app.state();
    CaptureState& capture = state.capture;
    if (auto connected = platform::WaylandDesktop::connect(app.clock)) {
        capture.compositor = std::move(*connected);
    }
    auto monitor = platform::IdleMonitor::open_for_session(capture.compositor);
    if (monitor) {
        capture.idle_seconds = monitor_reader(std::move(*monitor));
    } else {
        report_failure(app, kIdleUnavailable);
    }

    const std::shared_ptr<const platform::WaylandDesktop> desktop = capture.compositor;
    if (desktop && desktop->lists_toplevels()) {
        capture.front_app = [desktop, own = app.context.identifier] {
            return platform::front_app_name(*desktop, own);
        };
        return;
    }
    capture.front_app = [] { return std::optional<std::string>{}; };
    (void)change_engine_state(app, *state.engine,
                              [](engine::EngineState& s) { s.app_usage_unavailable = true; });
}

}  // namespace

void open_desktop_sources(App& app) {
    if (platform::wayland_session()) {
        open_wayland_sources(app);
    } else {
        open_x11_sources(app);
    }
}

IdleSecondsReader x11_idle_reader(std::optional<platform::IdleMonitor> first) {
    struct Kept {
        std::mutex mutex;
        std::optional<platform::IdleMonitor> monitor;
    };
    auto kept = std::make_shared<Kept>();
    kept->monitor = std::move(first);
    return [kept]() -> std::optional<std::uint64_t> {
        const std::lock_guard lock(kept->mutex);
        if (!kept->monitor) {
            auto opened = platform::IdleMonitor::open();
            if (!opened) return std::nullopt;
            kept->monitor.emplace(std::move(*opened));
        }
        auto seconds = kept->monitor->idle_seconds();
        if (!seconds) {
            kept->monitor.reset();
            return std::nullopt;
        }
        return *seconds;
    };
}

}  // namespace app
