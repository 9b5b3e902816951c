#include "app/windows/windows.h"

#include <fmt/format.h>

#include "app/problems.h"
#include "base/joined_text.h"
#include "domain/product.h"

namespace app {

namespace {

constexpr std::string_view kTodayUrl = "index.html?view=today";

// Runs on the main thread. An earlier request may have built the window in
// the meantime; building it twice would only fail.
void build_window(App& app, const shell::WindowDescription& description) {
    if (app.shell.has_window(description.label)) return;
    if (!app.shell.create_window(description)) report_failure(app, "window_open_failed");
}

}  // namespace

bool find_window(App& app, const std::string& label) { return app.shell.has_window(label); }

WindowOpenOutcome open_window(App& app, shell::WindowDescription description) {
    if (find_window(app, description.label)) {
        if (!app.shell.show_window(description.label)) return WindowOpenOutcome::ShowFailed;
        if (!app.shell.focus_window(description.label)) return WindowOpenOutcome::ShowFailed;
        return WindowOpenOutcome::Shown;
    }
    // The shell builds windows on its main thread. Posting the build there
    // lets a caller on that thread answer first, and keeps a caller on any
    // other thread from waiting for the build.
    const bool posted = app.shell.post(
        [&app, description = std::move(description)] { build_window(app, description); });
    if (!posted) report_failure(app, "window_open_failed");
    return WindowOpenOutcome::Creating;
}

std::string_view today_break_name(TodayBreakChoice choice) {
    return choice == TodayBreakChoice::Meal ? "meal" : "personal";
}

shell::WindowDescription today_window(std::optional<TodayBreakChoice> choice) {
    shell::WindowDescription d;
    d.label = kTodayLabel;
    d.url = choice ? fmt::format("{}&break={}", kTodayUrl, today_break_name(*choice))
                   : std::string(kTodayUrl);
    d.title = domain::kProductName;
    d.width = 1100;
    d.height = 760;
    d.min_width = 420;
    d.min_height = 560;
    return d;
}

std::expected<void, TodayWindowError> open_today(App& app, std::optional<TodayBreakChoice> choice) {
    switch (open_window(app, today_window(choice))) {
        case WindowOpenOutcome::Creating:
            return {};
        case WindowOpenOutcome::ShowFailed:
            return std::unexpected(TodayWindowError::WindowFailed);
        case WindowOpenOutcome::Shown:
            break;
    }
    // The open view keeps its URL; the event switches it to the sheet.
    if (choice && !app.shell.emit_to(kTodayLabel, "today-break",
                                     shell::Json(std::string(today_break_name(*choice))))) {
        return std::unexpected(TodayWindowError::WindowFailed);
    }
    return {};
}

std::expected<void, TodayWindowError> hide_today(App& app) {
    if (!find_window(app, kTodayLabel)) return {};
    if (!app.shell.hide_window(kTodayLabel)) return std::unexpected(TodayWindowError::WindowFailed);
    return {};
}

std::string_view TodayWindowError::user_text() const {
    switch (kind) {
        case Kind::WindowFailed:
            break;
    }
    return base::joined<domain::kProductName, " could not open the Today window.">;
}

std::string_view DeskWindowError::user_text() const {
    switch (kind) {
        case Kind::WindowFailed:
            break;
    }
    return base::joined<domain::kProductName, " could not open its window.">;
}

shell::WindowDescription owner_window() {
    shell::WindowDescription d;
    d.label = kOwnerLabel;
    d.url = "index.html?view=owner";
    d.title = domain::kProductName;
    d.width = 1180;
    d.height = 800;
    d.min_width = 420;
    d.min_height = 560;
    return d;
}

std::expected<void, DeskWindowError> show_owner_window(App& app) {
    if (open_window(app, owner_window()) == WindowOpenOutcome::ShowFailed) {
        return std::unexpected(DeskWindowError::WindowFailed);
    }
    return {};
}

}  // namespace app
