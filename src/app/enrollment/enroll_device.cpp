#include "app/enrollment/enroll_device.h"

#include "app/desk/desk_slot.h"
#include "app/problems.h"
#include "app/server/api_slot.h"
#include "app/server/capture_status.h"
#include "app/timer/timer_commands.h"
#include "app/windows/windows.h"
#include "base/computer_name.h"
#include "base/try.h"
#include "desk/errors.h"
#include "engine/engine.h"
#include "engine/local_data.h"
#include "engine/notices.h"
#include "engine/operation_guard.h"
#include "engine/store_access.h"
#include "engine/store_result.h"
#include "engine/timer.h"
#include "store/enrollment.h"
#include "store/enrollment_switch.h"
#include "store/time_entries.h"

namespace app {
namespace {

using engine::EngineError;

// The problems enrollment can mend by replacing what the computer holds.
bool enrollment_may_proceed(const std::optional<store::StateProblem>& problem) {
    return !problem || *problem == store::StateProblem::KeychainUnavailable ||
           *problem == store::StateProblem::ClientUnavailable;
}

std::unexpected<std::string> refuse(const EngineError& error) {
    return std::unexpected(error.user_text());
}

// Phase 1: whether this computer may be enrolled now. Answers the device
// id of the enrollment being replaced, if any.
engine::Result<std::optional<std::string>> check_local_state(engine::Engine& engine,
                                                             base::DateTime now) {
    if (!enrollment_may_proceed(TRY(engine::state_problem(engine)))) {
        return std::unexpected(EngineError(EngineError::Kind::StateUnreadable));
    }
    const auto current = TRY(engine::load_enrollment(engine));
    if (!current) {
        const bool leftovers =
            TRY(engine::from_store(store::has_local_data(*TRY(engine::lock_store(engine)))));
        if (leftovers) {
            // Entries that belong to no organisation: the member must set
            // them aside before anything else happens.
            TRY(engine::fall_back_to_memory_store(engine,
                                                  store::StateProblem::QueueWithoutOrganization));
            return std::unexpected(EngineError(EngineError::Kind::StateUnreadable));
        }
        return std::optional<std::string>();
    }
    const bool revoked = TRY(engine::lock_engine_state(engine))->device_revoked;
    const bool running = TRY(engine::timer_running(engine));
    const auto pending =
        TRY(engine::from_store(store::count_pending(*TRY(engine::lock_store(engine)))));
    if (!revoked && (running || pending.entries > 0 || pending.screenshots > 0)) {
        return std::unexpected(EngineError(EngineError::Kind::PendingUploads));
    }
    // A revoked device's server accepts nothing more; its entry is closed.
    if (running) TRY(engine::stop_timer_at(engine, base::truncate_to_millis(now)));
    return std::optional<std::string>(current->device_id);
}

store::Enrollment enrollment_row(const enrollment::DeviceGrant& grant) {
    store::Enrollment row;
    row.server_url = grant.server;
    row.device_id = grant.device_id;
    row.organization_name = grant.config.organization_name;
    row.member_name = grant.config.member_name;
    row.public_key = grant.public_key;
    row.capture_template = grant.config.capture_template;
    row.idle_minutes = grant.config.idle_minutes;
    row.track_app_usage = grant.config.track_app_usage;
    return row;
}

// Phase 3: in one store transaction under both locks, the previous
// enrollment's data goes and the new row is written; then the engine
// forgets what belonged to the previous enrollment.
engine::Result<void> switch_over(engine::Engine& engine, const enrollment::DeviceGrant& grant) {
    auto db = TRY(engine::lock_store(engine));
    auto state = TRY(engine::lock_engine_state(engine));
    if (!enrollment_may_proceed(state->local_problem)) {
        return std::unexpected(EngineError(EngineError::Kind::StateUnreadable));
    }
    TRY(engine::from_store(store::switch_enrollment(*db, enrollment_row(grant))));
    state->note_draft.clear();
    state->saved_note.reset();
    activity::reset_app_usage(state->usage_tracker);
    state->next_capture_at.reset();
    state->last_capture_at.reset();
    state->key_changed = false;
    state->device_revoked = false;
    state->local_problem.reset();
    state->pending_preview.reset();  // its image buffers are wiped as they go
    return {};
}

}  // namespace

std::expected<void, std::string> enroll_device(App& app, AppState& state,
                                               std::string_view link_text,
                                               std::string_view fingerprint_hex,
                                               const enrollment::TokenKeeper& tokens) {
    if (desk_signed_in(app)) {
        return std::unexpected(
            desk::OwnerError(desk::OwnerError::Kind::SignedInAsOwner).user_text());
    }
    engine::Engine& engine = *state.engine;
    auto operation = engine::begin_operation(state.engine);
    if (!operation) return refuse(operation.error());
    if (!*operation) return refuse(EngineError(EngineError::Kind::InstallingUpdate));

    // Phases 1 and 2; whatever their outcome, the front end is told.
    auto grant =
        [&]() -> std::expected<std::pair<enrollment::DeviceGrant, std::optional<std::string>>,
                               std::string> {
        const auto link = enrollment::parse_invitation_link(link_text);
        if (!link) return std::unexpected(std::string(enrollment::user_text(link.error())));
        auto replaced = check_local_state(engine, app.clock.now());
        if (!replaced) return refuse(replaced.error());
        const std::string device_name = base::local_computer_name();
        std::optional<std::string_view> replaced_id;
        if (*replaced) replaced_id = **replaced;
        auto granted = enrollment::obtain_device_grant({.link = *link,
                                                        .fingerprint_hex = fingerprint_hex,
                                                        .device_name = device_name,
                                                        .replaced_device_id = replaced_id},
                                                       state.api.http_settings, tokens);
        if (!granted) return std::unexpected(granted.error().user_text());
        return std::pair{std::move(*granted), std::move(*replaced)};
    }();
    emit_status_changed(app);
    if (!grant) return std::unexpected(grant.error());
    auto& [device, replaced_id] = *grant;

    if (auto switched = switch_over(engine, device); !switched) {
        // The new token belongs to an enrollment that did not happen.
        if (replaced_id != device.device_id) (void)tokens.remove(device.device_id);
        return refuse(switched.error());
    }
    // The previous device's token goes as soon as its enrollment is gone, so
    // a later failure cannot leave it behind.
    if (replaced_id && *replaced_id != device.device_id && !tokens.remove(*replaced_id)) {
        report_failure(app, "previous_token_left_in_keychain");
    }
    if (auto accepted = engine::accept_privacy_notice_locally(engine); !accepted) {
        return refuse(accepted.error());
    }
    if (auto minimum = engine::set_work_minimum(engine, device.config.minimum); !minimum) {
        return refuse(minimum.error());
    }
    install_api_client(state, std::move(device.client));
    state.sync_wake->notify();
    (void)report_capture_status(app, engine);
    emit_status_changed(app);
    return {};
}

}  // namespace app
