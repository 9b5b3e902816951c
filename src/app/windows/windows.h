#pragma once
// The two operations every window goes through, finding one by its label
// and opening one, and the windows opened at run time: Today and owner.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/state.h"

namespace app {

inline constexpr const char* kTodayLabel = "today";
inline constexpr const char* kOwnerLabel = "owner";
inline constexpr const char* kPreviewLabel = "preview";

// Whether a window with the label exists.
[[nodiscard]] bool find_window(App& app, const std::string& label);

enum class WindowOpenOutcome {
    Shown,       // the window existed and was shown and focused
    Creating,    // there was none; its creation was handed to the main thread
    ShowFailed,  // the window existed but could not be shown or focused
};

// Shows and focuses the window with the description's label, or starts
// building it. A creation that fails later is only logged, as
// "window_open_failed". Any thread; never waits for the main thread to build.
[[nodiscard]] WindowOpenOutcome open_window(App& app, shell::WindowDescription description);

// The break sheet the Today view opens with.
enum class TodayBreakChoice { Meal, Personal };

[[nodiscard]] std::string_view today_break_name(TodayBreakChoice choice);

// The Today window as it is built; with a choice its URL carries the sheet.
[[nodiscard]] shell::WindowDescription today_window(std::optional<TodayBreakChoice> choice);

// The Today window's error: it could not be made, shown or hidden.
struct TodayWindowError {
    enum class Kind { WindowFailed };
    Kind kind;

    static const TodayWindowError WindowFailed;

    // "Vostrel Halyx could not open the Today window."
    [[nodiscard]] std::string_view user_text() const;
};

inline constexpr TodayWindowError TodayWindowError::WindowFailed{Kind::WindowFailed};

// Opens or shows the Today window; an open window with a choice is sent
// "today-break".
[[nodiscard]] std::expected<void, TodayWindowError> open_today(
    App& app, std::optional<TodayBreakChoice> choice);

// Hides the Today window when there is one.
[[nodiscard]] std::expected<void, TodayWindowError> hide_today(App& app);

// The owner desk's window error: it could not be made, shown or locked.
struct DeskWindowError {
    enum class Kind { WindowFailed };
    Kind kind;

    static const DeskWindowError WindowFailed;

    // "Vostrel Halyx could not open its window."
    [[nodiscard]] std::string_view user_text() const;
    bool operator==(const DeskWindowError&) const = default;
};

inline constexpr DeskWindowError DeskWindowError::WindowFailed{Kind::WindowFailed};

[[nodiscard]] shell::WindowDescription owner_window();

// Opens the owner window, or shows and focuses the open one; success also
// while a new one is still being built.
[[nodiscard]] std::expected<void, DeskWindowError> show_owner_window(App& app);

}  // namespace app
