#include "app/tray.h"

#include "app/popover.h"
#include "app/timer_commands.h"
#include "engine/engine.h"

namespace app {

namespace {
const char* toggle_text(bool running) { return running ? "Pause Timer" : "Start Timer"; }
}  // namespace

shell::Result<void> build_tray(App& app, bool running) {
    TimerItem& item = app.state()->timer_item;
    item.shows_running = running;
    auto built = app.shell.create_tray(
        {{kToggleItem, toggle_text(running)}, {kOpenItem, "Open Vostrel Halyx"}, {kQuitItem, "Quit"}},
        [&app](const std::string& id) { handle_tray_menu(app, id); });
    if (built) item.built = true;
    return built;
}

void refresh_timer_item(App& app) {
    AppState* state = app.state();
    if (state == nullptr || !state->timer_item.built) return;
    TimerItem& item = state->timer_item;
    auto running = engine::timer_running(*state->engine);
    if (!running || *running == item.shows_running) return;
    if (app.shell.set_tray_item_text(kToggleItem, toggle_text(*running))) {
        item.shows_running = *running;
    }
}

void handle_tray_menu(App& app, const std::string& id) {
    if (id == kOpenItem) {
        show_popover(app);
    } else if (id == kQuitItem) {
        if (!quit_agent(app)) show_popover(app);
    } else if (id == kToggleItem) {
        if (!switch_timer(app, /*pause=*/app.state()->timer_item.shows_running.load())) show_popover(app);
    }
}

}  // namespace app
