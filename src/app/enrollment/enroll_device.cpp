#include "app/enrollment/enroll_device.h"

#include "app/capture_status.h"
#include "app/desk/desk_slot.h"
#include "app/problems.h"
#include "app/state/api_slot.h"
#include "app/status_changed.h"
#include "app/windows/windows.h"
#include "base/computer_name.h"
#include "base/try.h"
#include "desk/errors.h"
#include "engine/engine.h"
#include "engine/enrollment_change.h"
#include "engine/notices.h"
#include "engine/operation_guard.h"

namespace app {
namespace {

using engine::EngineError;
using enrollment::EnrollmentError;

domain::Enrollment enrollment_row(const enrollment::DeviceGrant& grant) {
    domain::Enrollment row;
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

}  // namespace

std::expected<void, EnrollFailure> enroll_device(App& app, AppState& state,
                                                 std::string_view link_text,
                                                 std::string_view fingerprint_hex,
                                                 const enrollment::TokenKeeper& tokens) {
    if (desk_signed_in(app)) {
        return std::unexpected(desk::OwnerError(desk::OwnerError::Kind::SignedInAsOwner));
    }
    engine::Engine& engine = *state.engine;
    const auto operation = TRY(engine::begin_operation(state.engine));
    if (!operation) return std::unexpected(EngineError(EngineError::Kind::InstallingUpdate));

    // Phases 1 and 2; whatever their outcome, the front end is told.
    auto grant =
        [&]() -> std::expected<std::pair<enrollment::DeviceGrant, std::optional<std::string>>,
                               EnrollmentError> {
        const auto link = TRY(enrollment::parse_invitation_link(link_text));
        // Phase 1: whether this computer may be enrolled now.
        auto replaced = TRY(engine::check_enrollment_allowed(engine, app.clock.now()));
        const std::string device_name = base::local_computer_name();
        std::optional<std::string_view> replaced_id;
        if (replaced) replaced_id = *replaced;
        auto granted = TRY(enrollment::obtain_device_grant({.link = link,
                                                            .fingerprint_hex = fingerprint_hex,
                                                            .device_name = device_name,
                                                            .replaced_device_id = replaced_id},
                                                           state.server.api.http_settings, tokens));
        return std::pair{std::move(granted), std::move(replaced)};
    }();
    emit_status_changed(app);
    if (!grant) return std::unexpected(grant.error());
    auto& [device, replaced_id] = *grant;

    // Phase 3: the switch to the new enrollment.
    if (auto switched = engine::switch_enrollment(engine, enrollment_row(device)); !switched) {
        // The new token belongs to an enrollment that did not happen.
        if (replaced_id != device.device_id) (void)tokens.remove(device.device_id);
        return std::unexpected(std::move(switched.error()));
    }
    // The previous device's token goes as soon as its enrollment is gone, so
    // a later failure cannot leave it behind.
    if (replaced_id && *replaced_id != device.device_id && !tokens.remove(*replaced_id)) {
        report_failure(app, "previous_token_left_in_keychain");
    }
    TRY(engine::accept_privacy_notice_locally(engine));
    TRY(engine::set_work_minimum(engine, device.config.minimum));
    install_api_client(state.server.api, state.status.totals_window, std::move(device.client));
    state.server.sync_wake->notify();
    (void)report_capture_status(app, engine);
    emit_status_changed(app);
    return {};
}

}  // namespace app
