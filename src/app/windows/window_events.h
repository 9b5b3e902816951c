#pragma once
// What the program does with window events: the close plan of each window,
// hiding the popover when the program loses focus, and a refresh when it
// gains focus.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app/state.h"
#include "app/windows/windows.h"

namespace app {

// One step of a close plan.
enum class WindowAction {
    SettlePreview,  // releases the screenshot held for review; never fails
    LockOwner,      // "owner-lock" with "closed" to the owner window
    Hide,           // hides the window the plan runs on
    Destroy,        // destroys the window the plan runs on
    HidePopover,    // logs its own failures; never fails the plan
    AskToday,       // "today-close-requested" to the Today window
};

// Why a plan stopped; each has its failure code in the log.
enum class CloseFailure { Lock, Hide, Destroy, Ask };

[[nodiscard]] std::string_view close_failure_code(CloseFailure failure);

// The plan a close request of the window starts: by its label, and for the
// Today window by whether its view holds unsaved edits.
[[nodiscard]] std::span<const WindowAction> close_plan(std::string_view label, bool today_unsaved);

// Runs the steps in order; the first that fails ends the plan.
[[nodiscard]] std::expected<void, CloseFailure> run_window_actions(
    App& app, const std::string& label, std::span<const WindowAction> plan);

// The shell's window-event hook. Answers true to keep a window whose close
// was requested open (every window but the preview). Main thread.
bool handle_window_event(App& app, const std::string& label, const shell::WindowEvent& event);

// Locks the owner view and destroys the owner window, when there is one; the
// owner desk calls it when a member signs in or out. Nothing is logged.
[[nodiscard]] std::expected<void, DeskWindowError> lock_owner_window(App& app);

// Sends "owner-lock" with the reason ("slept", "idle" or "closed") to the
// owner window; without one nothing is sent, which is success.
[[nodiscard]] shell::Result<void> emit_owner_lock(App& app, std::string_view reason);

// The refresh a window gaining focus starts, on a worker of the runtime.
void refresh_on_focus(App& app);

}  // namespace app
