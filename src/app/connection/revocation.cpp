#include "app/connection/revocation.h"

#include "app/problems.h"
#include "app/status_changed.h"
#include "app/windows/windows.h"
#include "base/joined_text.h"
#include "domain/product.h"
#include "engine/engine.h"
#include "engine/enrollment_change.h"

namespace app {

namespace {

constexpr std::string_view kPreviewCloseFailed =
    base::joined<domain::kProductName, " could not show the screenshot preview.">;

}  // namespace

bool mark_device_revoked(App& app, const domain::EnrollmentAskedFor& asked) {
    AppState* state = app.state();
    if (state == nullptr) return false;
    const base::DateTime now = base::truncate_to_millis(app.clock.now());
    auto revoked = engine::revoke_enrollment(*state->engine, asked, now);
    if (!revoked) {
        record_problem(app, revoked.error().user_text());
    } else if (!revoked->applied) {
        return false;
    } else if (revoked->stop_problem) {
        record_problem(app, revoked->stop_problem->user_text());
    }

    if (app.shell.has_window(kPreviewLabel)) {
        if (!app.shell.destroy_window(kPreviewLabel))
            record_problem(app, std::string(kPreviewCloseFailed));
    }
    emit_status_changed(app);
    return true;
}

}  // namespace app
