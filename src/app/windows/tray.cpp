#include "app/windows/tray.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/problems.h"
#include "app/timer_control.h"
#include "app/windows/popover.h"
#include "app/windows/windows.h"
#include "base/joined_text.h"
#include "domain/product.h"
#include "engine/engine.h"

namespace app {

namespace {

const char* toggle_text(bool running) { return running ? "Pause Timer" : "Start Timer"; }

bool popover_visible(App& app) {
    if (!find_window(app, kPopoverLabel)) return false;
    // A question the shell cannot answer counts as not visible.
    return app.shell.window_visible(kPopoverLabel).value_or(false);
}

// The tray tells where the click was, not how big the icon is; an empty
// rectangle there puts its centre, which finds the screen and places the
// popover, under the pointer.
TrayClick left_click_at(shell::Point point) {
    return TrayClick{TrayClick::Button::Left, TrayClick::Phase::Release,
                     Area{point.x, point.y, 0, 0}};
}

// Chosen once: a later change of the screen's scale keeps the drawing. The
// others follow it for a tray that picks by its own size.
std::vector<shell::IconImage> tray_icon_images(App& app) {
    const std::vector<shell::Monitor> monitors = app.shell.monitors();
    const auto primary = std::ranges::find(monitors, true, &shell::Monitor::primary);
    const int size =
        tray_icon_size(primary != monitors.end() ? std::optional(primary->scale) : std::nullopt);
    std::vector<shell::IconImage> images(shell::product_icon_images().begin(),
                                         shell::product_icon_images().end());
    std::ranges::stable_partition(images,
                                  [size](const shell::IconImage& i) { return i.size == size; });
    return images;
}

}  // namespace

int tray_icon_size(std::optional<double> scale) {
    // A scale that is not a number is no scale read.
    if (!scale || std::isnan(*scale) || *scale <= 1.0) return 16;
    if (*scale <= 1.25) return 20;
    if (*scale <= 1.5) return 24;
    return 32;
}

shell::Result<void> build_tray(App& app, bool running) {
    TimerItem& item = app.state()->windows.timer_item;
    item.shows_running = running;
    auto built = app.shell.create_tray(
        {{kToggleItem, toggle_text(running)},
         {kOpenItem, base::joined<"Open ", domain::kProductName>},
         {kQuitItem, "Quit"}},
        tray_icon_images(app), [&app](const std::string& id) { handle_tray_menu(app, id); },
        [&app](shell::Point point) { handle_tray_click(app, left_click_at(point)); });
    if (built) {
        item.built = true;
        app.state()->refresh_on_status_changed.store(&refresh_timer_item);
    }
    return built;
}

void refresh_timer_item(App& app) {
    AppState* state = app.state();
    if (state == nullptr || !state->windows.timer_item.built) return;
    TimerItem& item = state->windows.timer_item;
    auto running = engine::timer_running(*state->engine);
    if (!running || *running == item.shows_running) return;
    // Only a text the shell took is remembered, so the toggle always acts on
    // what the member sees and a refused change is tried again next time.
    if (app.shell.set_tray_item_text(kToggleItem, toggle_text(*running))) {
        item.shows_running = *running;
    }
}

void handle_tray_menu(App& app, const std::string& id) {
    // A failed quit or toggle shows the popover, where the agent's state
    // tells the member what went wrong.
    if (id == kOpenItem) {
        show_popover(app);
    } else if (id == kQuitItem) {
        if (!quit_agent(app)) show_popover(app);
    } else if (id == kToggleItem) {
        if (!switch_timer(app, /*pause=*/app.state()->windows.timer_item.shows_running.load())) {
            show_popover(app);
        }
    }
}

void handle_tray_click(App& app, const TrayClick& click) {
    if (click.button != TrayClick::Button::Left || click.phase != TrayClick::Phase::Release) return;
    if (AppState* state = app.state(); state != nullptr && state->desk.signed_in()) {
        if (auto shown = show_owner_window(app); !shown) {
            record_problem(app, std::string(shown.error().user_text()));
        }
        return;
    }
    if (popover_visible(app)) return hide_popover(app);
    if (auto screens = list_screens(app); !screens) {
        report_failure(app, screens.error().code());
    } else {
        // Without a pointer position from the shell the icon's screen is the
        // first one that holds the icon's centre.
        std::optional<PopoverAnchor> anchor;
        if (click.icon) {
            if (auto screen = screen_of_rect(screens->screens, *click.icon)) {
                anchor = PopoverAnchor{*click.icon, screen->scale};
            }
        }
        PopoverPlacement& placement = app.state()->windows.popover_placement;
        const std::lock_guard lock(placement.mutex);
        placement.anchor = anchor;
    }
    show_popover(app);
}

}  // namespace app
