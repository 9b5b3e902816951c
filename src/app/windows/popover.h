#pragma once
// The popover, the agent's main window (label "main"): shown next to the
// tray, placed for the height its content reports, hidden when the program
// loses focus. The shell creates it hidden at start; nothing here creates or
// destroys it.
#include <chrono>
#include <expected>
#include <string_view>

#include "app/state.h"
#include "app/state/popover_placement.h"

namespace app {

inline constexpr const char* kPopoverLabel = "main";

// A show that waits for the content height happens at the latest this long
// after it was asked for.
inline constexpr std::chrono::milliseconds kPendingShowDelay{1500};

// Why the popover could not be found, placed, shown, hidden or focused.
// Each kind is also an error of its own (PopoverFailure::ShowFailed).
struct PopoverFailure {
    enum class Kind {
        WindowMissing,
        ScreensUnavailable,
        MoveFailed,
        ResizeFailed,
        ShowFailed,
        HideFailed,
        FocusFailed,
    };
    Kind kind;

    static const PopoverFailure WindowMissing;
    static const PopoverFailure ScreensUnavailable;
    static const PopoverFailure MoveFailed;
    static const PopoverFailure ResizeFailed;
    static const PopoverFailure ShowFailed;
    static const PopoverFailure HideFailed;
    static const PopoverFailure FocusFailed;

    // "popover_window_missing", … as written to the event log.
    [[nodiscard]] std::string_view code() const;
    // "the popover window is missing", … as fit_window_height answers it.
    [[nodiscard]] std::string_view user_text() const;
};

inline constexpr PopoverFailure PopoverFailure::WindowMissing{Kind::WindowMissing};
inline constexpr PopoverFailure PopoverFailure::ScreensUnavailable{Kind::ScreensUnavailable};
inline constexpr PopoverFailure PopoverFailure::MoveFailed{Kind::MoveFailed};
inline constexpr PopoverFailure PopoverFailure::ResizeFailed{Kind::ResizeFailed};
inline constexpr PopoverFailure PopoverFailure::ShowFailed{Kind::ShowFailed};
inline constexpr PopoverFailure PopoverFailure::HideFailed{Kind::HideFailed};
inline constexpr PopoverFailure PopoverFailure::FocusFailed{Kind::FocusFailed};

// Asks for fresh totals, wakes the synchronisation loop and shows the
// popover: at once when its content height is known, otherwise when the
// height arrives or kPendingShowDelay has passed. Failures go to the log.
// Any thread; AppState must be under management.
void show_popover(App& app);

// Carries out a show that waited for the content height, once.
void show_popover_if_pending(App& app);

// Finds, places, shows and focuses the popover; failures go to the log.
void present_popover(App& app);

// Hides the popover; a waiting show still happens afterwards.
void hide_popover(App& app);

// Whether the popover may be open, for the tasks that stay quiet while it
// is: false when there is no popover window, true when the shell cannot
// tell. Any thread.
[[nodiscard]] bool popover_is_visible(App& app);

// Moves and sizes the popover for the screens, the anchor and the content
// height: ScreensUnavailable (the window is left as it was), MoveFailed or
// ResizeFailed.
[[nodiscard]] std::expected<void, PopoverFailure> place_popover(App& app);

// The display's screens and the fallback screen; ScreensUnavailable when the
// display lists none.
[[nodiscard]] std::expected<ScreenList, PopoverFailure> list_screens(App& app);

// Stores the content height, re-places the popover and carries out a waiting
// show; answers the placement's outcome (WindowMissing when there is no
// popover).
[[nodiscard]] std::expected<void, PopoverFailure> fit_popover_height(App& app, double height);

}  // namespace app
