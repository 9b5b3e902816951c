#include "app/windows/window_events.h"

#include <array>

#include "app/capture_status.h"
#include "app/problems.h"
#include "app/status_changed.h"
#include "app/windows/popover.h"
#include "engine/engine.h"
#include "engine/screenshot_review.h"

namespace app {

namespace {

using enum WindowAction;

constexpr std::array kPopoverPlan{HidePopover};
constexpr std::array kTodayPlan{Hide};
constexpr std::array kTodayUnsavedPlan{AskToday};
constexpr std::array kOwnerPlan{LockOwner, Hide};
constexpr std::array kPreviewPlan{SettlePreview};
constexpr std::array kOwnerSessionPlan{LockOwner, Destroy};

// Lets the screenshot under review go out at once: its review ended with the
// window. The plain images are wiped whatever the store answers.
void settle_preview(App& app) {
    AppState& state = *app.state();
    auto released = engine::release_pending_preview(*state.engine);
    if (!released) return record_problem(app, released.error().user_text());
    if (*released) state.server.sync_wake->notify();
}

std::expected<void, CloseFailure> run_action(App& app, const std::string& label,
                                             WindowAction action) {
    switch (action) {
        case SettlePreview:
            settle_preview(app);
            return {};
        case LockOwner:
            if (!emit_owner_lock(app, "closed")) return std::unexpected(CloseFailure::Lock);
            return {};
        case Hide:
            if (!app.shell.hide_window(label)) return std::unexpected(CloseFailure::Hide);
            return {};
        case Destroy:
            if (!app.shell.destroy_window(label)) return std::unexpected(CloseFailure::Destroy);
            return {};
        case HidePopover:
            hide_popover(app);
            return {};
        case AskToday:
            if (!app.shell.emit_to(kTodayLabel, "today-close-requested", nullptr)) {
                return std::unexpected(CloseFailure::Ask);
            }
            return {};
    }
    return {};
}

}  // namespace

std::string_view close_failure_code(CloseFailure failure) {
    switch (failure) {
        case CloseFailure::Lock:
            return "window_close_lock_failed";
        case CloseFailure::Hide:
            return "window_hide_failed";
        case CloseFailure::Destroy:
            return "window_destroy_failed";
        case CloseFailure::Ask:
            return "today_close_ask_failed";
    }
    return "window_hide_failed";
}

std::span<const WindowAction> close_plan(std::string_view label, bool today_unsaved) {
    if (label == kOwnerLabel) return kOwnerPlan;
    if (label == kTodayLabel)
        return today_unsaved ? std::span<const WindowAction>(kTodayUnsavedPlan)
                             : std::span<const WindowAction>(kTodayPlan);
    if (label == kPreviewLabel) return kPreviewPlan;
    return kPopoverPlan;
}

std::expected<void, CloseFailure> run_window_actions(App& app, const std::string& label,
                                                     std::span<const WindowAction> plan) {
    for (const WindowAction action : plan) {
        if (auto done = run_action(app, label, action); !done) return done;
    }
    return {};
}

bool handle_window_event(App& app, const std::string& label, const shell::WindowEvent& event) {
    // Before setup there is no log to report to, and no popover to manage.
    AppState* state = app.state();
    if (state == nullptr) return false;
    switch (event.kind) {
        case shell::WindowEventKind::CloseRequested: {
            const bool unsaved = state->windows.today_unsaved.load();
            // Only the preview really closes; every other window stays as it
            // is and its plan decides what becomes of it.
            const bool keep_open = label != kPreviewLabel;
            if (auto done = run_window_actions(app, label, close_plan(label, unsaved)); !done) {
                report_failure(app, close_failure_code(done.error()));
            }
            return keep_open;
        }
        case shell::WindowEventKind::Unfocused:
            hide_popover(app);
            return false;
        case shell::WindowEventKind::Focused:
            (void)app.runtime.spawn([&app] { refresh_on_focus(app); });
            return false;
        case shell::WindowEventKind::Destroyed:
        case shell::WindowEventKind::Moved:
        case shell::WindowEventKind::Resized:
            return false;
    }
    return false;
}

std::expected<void, DeskWindowError> lock_owner_window(App& app) {
    if (!find_window(app, kOwnerLabel)) return {};
    if (!run_window_actions(app, kOwnerLabel, kOwnerSessionPlan)) {
        return std::unexpected(DeskWindowError::WindowFailed);
    }
    return {};
}

shell::Result<void> emit_owner_lock(App& app, std::string_view reason) {
    // Without an owner window nobody holds a key to forget.
    if (!find_window(app, kOwnerLabel)) return {};
    return app.shell.emit_to(kOwnerLabel, "owner-lock", shell::Json(std::string(reason)));
}

void refresh_on_focus(App& app) {
    request_capture_status_report(app);
    emit_status_changed(app);
}

}  // namespace app
