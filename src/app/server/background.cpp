#include "app/server/background.h"

#include <sodium.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "api/config.h"
#include "app/server/api_slot.h"
#include "app/problems.h"
#include "app/timer/timer_commands.h"
#include "app/windows/windows.h"
#include "engine/engine.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/connection.h"
#include "store/notices.h"

namespace app {

// The slot of the installed client. Its operations live here, beside the
// capture-status memory they reset.

void install_api_client(AppState& state, api::ApiClient client) {
    {
        // With a poisoned lock the installed client stays and `client` is
        // dropped (and wiped) when this function returns.
        auto slot = state.api.client.lock();
        if (slot) **slot = std::move(client);
    }
    forget_reported_capture_status(state);
    reset_totals_window(state.totals_window);
}

void forget_api_client(AppState& state) {
    {
        auto slot = state.api.client.lock();
        if (slot) (*slot)->reset();
    }
    forget_reported_capture_status(state);
    reset_totals_window(state.totals_window);
}

std::optional<api::ApiClient> current_api_client(AppState& state) {
    auto slot = state.api.client.lock();
    if (!slot) return std::nullopt;
    return **slot;
}

void forget_reported_capture_status(AppState& state) {
    if (auto last = state.api.last_capture_status.lock()) (*last)->reset();
}

namespace {

constexpr std::string_view kPreviewCloseFailed =
    "Vostrel Halyx could not show the screenshot preview.";

std::string_view capture_access_text(engine::CaptureAccess access) {
    switch (access) {
        case engine::CaptureAccess::Active:
            return "active";
        case engine::CaptureAccess::NoPermission:
            return "no_permission";
        case engine::CaptureAccess::WaylandUnsupported:
            return "wayland_unsupported";
    }
    return "active";
}

// Screens are captured through X11; a Wayland session without an X server
// to reach cannot be captured at all.
engine::CaptureAccess check_capture_access() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x_display = std::getenv("DISPLAY");
    const bool has_wayland = wayland != nullptr && *wayland != '\0';
    const bool has_x = x_display != nullptr && *x_display != '\0';
    return has_wayland && !has_x ? engine::CaptureAccess::WaylandUnsupported
                                 : engine::CaptureAccess::Active;
}

store::ActivityCode activity_code_of(engine::Connection state) {
    switch (state) {
        case engine::Connection::Online:
            return store::ActivityCode::Online;
        case engine::Connection::Offline:
            return store::ActivityCode::Offline;
        case engine::Connection::ServerUnavailable:
            return store::ActivityCode::ServerUnavailable;
    }
    return store::ActivityCode::Online;
}

// Writes what the configuration decides for this computer. The store lock
// is taken first and the state lock inside it; both stay held through the
// transaction, so no reader sees the key flag and the enrollment row
// disagree.
engine::Result<void> apply_agent_config(engine::Engine& engine, const store::Enrollment& enrollment,
                                        const api::AgentConfig& config) {
    const bool key_unchanged = sodium_memcmp(config.public_key.data(), enrollment.public_key.data(),
                                             config.public_key.size()) == 0;
    const bool tracking = config.track_app_usage && key_unchanged;

    auto db = engine::lock_store(engine);
    if (!db) return std::unexpected(db.error());
    if (config.notice_version) {
        if (auto saved = store::save_privacy_notice(**db, *config.notice_version); !saved) {
            return std::unexpected(engine::EngineError(saved.error()));
        }
    }
    auto state = engine::lock_engine_state(engine);
    if (!state) return std::unexpected(state.error());
    (*state)->key_changed = !key_unchanged;
    (*state)->minimum = config.minimum;
    if (!tracking) activity::reset_app_usage((*state)->usage_tracker);

    auto transaction = store::Transaction::begin(**db);
    if (!transaction) return std::unexpected(engine::EngineError(transaction.error()));
    auto updated = (*db)->execute(
        "UPDATE enrollment\n             SET capture_template = ?1, idle_minutes = ?2, "
        "track_app_usage = ?3 WHERE id = 1",
        config.capture_template, static_cast<std::int64_t>(config.idle_minutes),
        static_cast<std::int64_t>(tracking ? 1 : 0));
    if (!updated) return std::unexpected(engine::EngineError(updated.error()));
    if (!tracking) {
        auto cleared = (*db)->execute("UPDATE time_entries SET app_usage = NULL");
        if (!cleared) return std::unexpected(engine::EngineError(cleared.error()));
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(engine::EngineError(committed.error()));
    }
    return {};
}

}  // namespace

bool set_connection_state(App& app, engine::Connection state) {
    AppState* app_state = app.state();
    if (app_state == nullptr) return false;
    engine::Engine& engine = *app_state->engine;
    const base::DateTime began = app.clock.now();

    engine::Connection previous;
    {
        auto locked = engine::lock_engine_state(engine);
        if (!locked) {
            emit_agent_failure(app, locked.error().user_text());
            return false;
        }
        previous = (*locked)->connection_state;
        (*locked)->connection_state = state;
    }

    // The activity log holds one event per change of the connection; no
    // event yet counts as online.
    const store::ActivityCode code = activity_code_of(state);
    std::optional<std::optional<store::ActivityCode>> latest;
    if (auto db = engine::lock_store(engine)) {
        auto found = store::latest_activity_code(
            **db, {store::ActivityCode::Online, store::ActivityCode::Offline,
                   store::ActivityCode::ServerUnavailable});
        if (found) latest = *found;
    }
    if (!latest) {
        engine.activity_unsaved = true;
    } else if (latest->value_or(store::ActivityCode::Online) != code) {
        if (!engine::record_activity_event(engine, code, began)) engine.activity_unsaved = true;
    }

    if (state != previous) emit_status_changed(app);
    return previous != engine::Connection::Online && state == engine::Connection::Online;
}

void mark_device_revoked(App& app) {
    AppState* state = app.state();
    if (state == nullptr) return;
    engine::Engine& engine = *state->engine;
    const base::DateTime now = base::truncate_to_millis(app.clock.now());

    if (auto stopped = engine::stop_timer_at(engine, now); !stopped) {
        record_problem(app, stopped.error().user_text());
    } else if (auto locked = engine::lock_engine_state(engine)) {
        (*locked)->device_revoked = true;
    } else {
        record_problem(app, locked.error().user_text());
    }

    if (auto locked = engine::lock_engine_state(engine)) {
        // PendingPreview keeps its images in SecretBuffers, zeroed on release.
        (*locked)->pending_preview.reset();
    } else {
        record_problem(app, locked.error().user_text());
    }

    if (app.shell.has_window(kPreviewLabel)) {
        if (!app.shell.destroy_window(kPreviewLabel))
            record_problem(app, std::string(kPreviewCloseFailed));
    }
    emit_status_changed(app);
}

bool report_capture_status(App& app, engine::Engine& engine) {
    const engine::CaptureAccess value = check_capture_access();
    const bool capturing = value == engine::CaptureAccess::Active;
    AppState* state = app.state();
    if (state == nullptr) return capturing;

    if (auto locked = engine::lock_engine_state(engine)) {
        (*locked)->capture_access = value;
    } else {
        return capturing;
    }
    if (auto last = state->api.last_capture_status.lock(); last && **last == value)
        return capturing;

    auto client = current_api_client(*state);
    if (!client) return capturing;
    auto request = api::agent_request(*client, api::Method::Put, "/v1/agent/capture-status");
    request.set_json_body(nlohmann::json{{"capture_status", capture_access_text(value)}});
    auto sent = api::send_agent_request(*client, std::move(request));
    client.reset();
    if (sent) {
        if (auto last = state->api.last_capture_status.lock()) **last = value;
    } else {
        record_problem(app, sent.error().user_text());
    }
    return capturing;
}

void refresh_agent_config(App& app) {
    AppState* state = app.state();
    if (state == nullptr) return;
    auto client = current_api_client(*state);
    if (!client) return;
    auto config = api::fetch_agent_config(*client);
    client.reset();

    if (!config) {
        const api::ApiError& error = config.error();
        switch (error.kind()) {
            case api::ApiError::Kind::Revoked:
                mark_device_revoked(app);
                return;
            case api::ApiError::Kind::Unreachable:
            case api::ApiError::Kind::Busy:
            case api::ApiError::Kind::ServerProblem:
                set_connection_state(app, api::connection_for_error(error));
                break;
            case api::ApiError::Kind::Refused:
            case api::ApiError::Kind::UnexpectedResponse:
            case api::ApiError::Kind::RequestNotPrepared:
                break;
        }
        record_problem(app, error.user_text());
        return;
    }

    if (set_connection_state(app, engine::Connection::Online)) state->sync_wake->notify();
    engine::Engine& engine = *state->engine;
    auto enrollment = engine::load_enrollment(engine);
    if (!enrollment) {
        record_problem(app, enrollment.error().user_text());
    } else if (*enrollment) {
        if (auto applied = apply_agent_config(engine, **enrollment, *config); !applied) {
            record_problem(app, applied.error().user_text());
        }
    }
    report_capture_status(app, engine);
}

void settings_refresh_tick(App& app) {
    refresh_agent_config(app);
    emit_status_changed(app);
}

base::MonoTime next_settings_refresh(base::MonoTime due, base::MonoTime now) {
    const base::MonoTime next = due + kSettingsRefreshPeriod;
    return next > now ? next : now;
}

void run_settings_refresh(App& app, LoopControl& control) {
    base::MonoTime due = app.clock.monotonic();
    while (!control.stopping) {
        const base::MonoTime now = app.clock.monotonic();
        if (now >= due) {
            settings_refresh_tick(app);
            due = next_settings_refresh(due, app.clock.monotonic());
            continue;
        }
        // The wait runs on the real steady clock for the time app.clock says
        // is left; a wake-up only re-checks the clock and the stop request.
        control.wake.wait_until(std::chrono::steady_clock::now() + (due - now));
    }
}

std::shared_ptr<LoopControl> spawn_background_tasks(App& app) {
    auto settings_refresh = std::make_shared<LoopControl>();
    std::thread([&app, settings_refresh] {
        run_settings_refresh(app, *settings_refresh);
    }).detach();
    return settings_refresh;
}

void spawn_startup_task(App& app) {
    app.runtime.spawn([&app] {
        refresh_agent_config(app);
        if (AppState* state = app.state()) report_capture_status(app, *state->engine);
    });
}

}  // namespace app
