#include "app/windows/popover.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "app/problems.h"

namespace app {

namespace {

struct FailureInfo {
    std::string_view code;
    std::string_view text;
};

FailureInfo info(PopoverFailure::Kind kind) {
    switch (kind) {
        case PopoverFailure::Kind::WindowMissing:
            return {"popover_window_missing", "the popover window is missing"};
        case PopoverFailure::Kind::ScreensUnavailable:
            return {"popover_screens_unavailable", "the screens could not be read"};
        case PopoverFailure::Kind::MoveFailed:
            return {"popover_move_failed", "the popover could not be moved"};
        case PopoverFailure::Kind::ResizeFailed:
            return {"popover_resize_failed", "the popover could not be resized"};
        case PopoverFailure::Kind::ShowFailed:
            return {"popover_show_failed", "the popover could not be shown"};
        case PopoverFailure::Kind::HideFailed:
            return {"popover_hide_failed", "the popover could not be hidden"};
        case PopoverFailure::Kind::FocusFailed:
            return {"popover_focus_failed", "the popover could not be focused"};
    }
    return {"popover_window_missing", "the popover window is missing"};
}

void report(App& app, PopoverFailure failure) { report_failure(app, failure.code()); }

bool contains(const Area& a, double px, double py) {
    return a.x <= px && px < a.x + a.width && a.y <= py && py < a.y + a.height;
}

// Halves away from zero, saturated to the shell's int; not a number is 0.
int to_position(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(rounded);
}

int to_size(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

// The room the work area leaves, held between the smallest and the
// preferred height and rounded up to a whole pixel.
double fitted_height(double available, double preferred) {
    return std::ceil(std::min(std::max(std::floor(available), kPopoverSmallestHeight), preferred));
}

double left_bound(const Screen& s) { return s.work_area.x + kPopoverMargin; }

double right_bound(const Screen& s) {
    const Area& work = s.work_area;
    return std::max(work.x + work.width - kPopoverWidth - kPopoverMargin, left_bound(s));
}

PopoverFrame framed(double x, double y, double height) {
    return PopoverFrame{to_position(x), to_position(y), to_size(std::round(kPopoverWidth)),
                        to_size(height)};
}

std::optional<PopoverFrame> anchored_frame(std::span<const Screen> screens,
                                           const PopoverAnchor& anchor, double preferred) {
    const Area& icon = anchor.icon;
    const double cx = icon.x + icon.width / 2;
    const double cy = icon.y + icon.height / 2;
    // A screen whose scale changed since the click no longer places the
    // anchor: its rectangle was measured in other pixels.
    const auto screen = std::ranges::find_if(screens, [&](const Screen& s) {
        return std::bit_cast<std::uint64_t>(s.scale) ==
                   std::bit_cast<std::uint64_t>(anchor.scale) &&
               contains(s.geometry, cx, cy);
    });
    if (screen == screens.end()) return std::nullopt;
    const Screen& s = *screen;
    const Area& work = s.work_area;
    const double x = std::clamp(cx - kPopoverWidth / 2, left_bound(s), right_bound(s));
    const double work_bottom = work.y + work.height;
    if (cy < work.y + work.height / 2) {
        const double y = std::max(icon.y + icon.height, work.y) + kPopoverAnchorGap;
        return framed(x, y, fitted_height(work_bottom - kPopoverMargin - y, preferred));
    }
    const double bottom = std::min(icon.y, work_bottom) - kPopoverAnchorGap;
    const double height = fitted_height(bottom - work.y - kPopoverMargin, preferred);
    return framed(x, bottom - height, height);
}

PopoverFrame corner_frame(const Screen& s, double preferred) {
    const Area& work = s.work_area;
    const double height = fitted_height(work.height - 2 * kPopoverMargin, preferred);
    const PanelSide side = panel_side(s);
    const double x = side == PanelSide::Left ? left_bound(s) : right_bound(s);
    // With no panel to be near, the top-right corner: where a tray that the
    // work area does not show (an autohiding bar, a bare window manager) is
    // most often found, and where a member looks first.
    if (side == PanelSide::Top || side == PanelSide::None) {
        return framed(x, work.y + kPopoverMargin, height);
    }
    // Where the work area is too low for the smallest height, the top of the
    // popover stays in it and the bottom runs over.
    const double y =
        std::max(work.y + work.height - kPopoverMargin - height, work.y + kPopoverMargin);
    return framed(x, y, height);
}

// The one place where the shell's whole pixels become the placement's.
Area area_of(const base::Rect& r) {
    return Area{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
                static_cast<double>(r.height)};
}

Screen screen_of(const shell::Monitor& m) {
    return Screen{area_of(m.geometry), area_of(m.work_area), m.scale};
}

}  // namespace

std::string_view PopoverFailure::code() const { return info(kind).code; }

std::string_view PopoverFailure::user_text() const { return info(kind).text; }

PanelSide panel_side(const Screen& s) {
    const Area& all = s.geometry;
    const Area& work = s.work_area;
    if (work.y > all.y) return PanelSide::Top;
    if (work.y + work.height < all.y + all.height) return PanelSide::Bottom;
    if (work.x > all.x) return PanelSide::Left;
    if (work.x + work.width < all.x + all.width) return PanelSide::Right;
    return PanelSide::None;
}

double preferred_popover_height(std::optional<double> content_height) {
    if (!content_height) return kPopoverUnknownHeight;
    if (std::isnan(*content_height)) return kPopoverSmallestHeight;
    return std::max(*content_height, kPopoverSmallestHeight);
}

PopoverFrame popover_frame(const ScreenList& screens, const std::optional<PopoverAnchor>& anchor,
                           double preferred) {
    if (anchor && !screens.screens.empty()) {
        if (auto frame = anchored_frame(screens.screens, *anchor, preferred)) return *frame;
    }
    return corner_frame(screens.fallback, preferred);
}

std::optional<Screen> screen_of_rect(std::span<const Screen> screens, const Area& area) {
    const double cx = area.x + area.width / 2;
    const double cy = area.y + area.height / 2;
    const auto found = std::ranges::find_if(
        screens, [&](const Screen& s) { return contains(s.geometry, cx, cy); });
    if (found == screens.end()) return std::nullopt;
    return *found;
}

std::expected<ScreenList, PopoverFailure> list_screens(App& app) {
    const std::vector<shell::Monitor> monitors = app.shell.monitors();
    if (monitors.empty()) return std::unexpected(PopoverFailure::ScreensUnavailable);
    ScreenList list;
    for (const auto& monitor : monitors) list.screens.push_back(screen_of(monitor));
    const auto primary = std::ranges::find(monitors, true, &shell::Monitor::primary);
    list.fallback = primary != monitors.end() ? screen_of(*primary) : list.screens.front();
    return list;
}

std::expected<void, PopoverFailure> place_popover(App& app) {
    auto screens = list_screens(app);
    if (!screens) return std::unexpected(PopoverFailure::ScreensUnavailable);
    PopoverPlacement& placement = app.state()->windows.popover_placement;
    double preferred = kPopoverUnknownHeight;
    std::optional<PopoverAnchor> anchor;
    {
        const std::lock_guard lock(placement.mutex);
        preferred = preferred_popover_height(placement.content_height);
        anchor = placement.anchor;
    }
    const PopoverFrame frame = popover_frame(*screens, anchor, preferred);
    // Moving again after the resize keeps window managers that adjust the
    // position for the old size from leaving the popover off its corner.
    const bool moved = app.shell.set_window_position(kPopoverLabel, frame.x, frame.y).has_value();
    const bool resized =
        app.shell.set_window_size(kPopoverLabel, frame.width, frame.height).has_value();
    const bool moved_again =
        app.shell.set_window_position(kPopoverLabel, frame.x, frame.y).has_value();
    if (!moved) return std::unexpected(PopoverFailure::MoveFailed);
    if (!resized) return std::unexpected(PopoverFailure::ResizeFailed);
    if (!moved_again) return std::unexpected(PopoverFailure::MoveFailed);
    return {};
}

void present_popover(App& app) {
    if (!app.shell.has_window(kPopoverLabel)) return report(app, PopoverFailure::WindowMissing);
    if (auto placed = place_popover(app); !placed) report(app, placed.error());
    if (!app.shell.show_window(kPopoverLabel)) report(app, PopoverFailure::ShowFailed);
    if (!app.shell.focus_window(kPopoverLabel)) report(app, PopoverFailure::FocusFailed);
}

void show_popover(App& app) {
    AppState& state = *app.state();
    request_totals_refresh(state.status.totals_window);
    state.server.sync_wake->notify();
    bool height_known = false;
    {
        const std::lock_guard lock(state.windows.popover_placement.mutex);
        height_known = state.windows.popover_placement.content_height.has_value();
        state.windows.popover_placement.show_pending = !height_known;
    }
    if (height_known) return present_popover(app);
    // Until the popover view reports its height a show would flash a window
    // of the wrong size; it waits for the height, but not for ever. The wait
    // is a timer of the main loop: no thread sleeps through it.
    if (!app.shell.post_after(kPendingShowDelay, [&app] { show_popover_if_pending(app); })) {
        report(app, PopoverFailure::ShowFailed);
    }
}

void show_popover_if_pending(App& app) {
    PopoverPlacement& placement = app.state()->windows.popover_placement;
    bool pending = false;
    {
        const std::lock_guard lock(placement.mutex);
        pending = std::exchange(placement.show_pending, false);
    }
    if (pending) present_popover(app);
}

void hide_popover(App& app) {
    if (!app.shell.has_window(kPopoverLabel)) return report(app, PopoverFailure::WindowMissing);
    if (!app.shell.hide_window(kPopoverLabel)) report(app, PopoverFailure::HideFailed);
}

bool popover_is_visible(App& app) {
    if (!app.shell.has_window(kPopoverLabel)) return false;
    // An unknown state counts as open: an installation or a sample taken
    // under an open popover is the harm, a round skipped is none.
    return app.shell.window_visible(kPopoverLabel).value_or(true);
}

std::expected<void, PopoverFailure> fit_popover_height(App& app, double height) {
    PopoverPlacement& placement = app.state()->windows.popover_placement;
    {
        const std::lock_guard lock(placement.mutex);
        placement.content_height = height;
    }
    std::expected<void, PopoverFailure> outcome;
    if (!app.shell.has_window(kPopoverLabel)) {
        outcome = std::unexpected(PopoverFailure::WindowMissing);
    } else {
        outcome = place_popover(app);
    }
    if (!outcome) report(app, outcome.error());
    show_popover_if_pending(app);
    return outcome;
}

}  // namespace app
