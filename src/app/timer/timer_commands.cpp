#include "app/timer/timer_commands.h"

#include <array>
#include <cstdlib>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/problems.h"
#include "app/server/capture_status.h"
#include "app/windows/tray.h"
#include "base/random.h"

namespace app {

void emit_status_changed(App& app) {
    log_activity_not_saved(app);
    // The tray menu lives on the main thread; after the loop ended there is
    // nothing to refresh.
    (void)app.shell.post([&app] { refresh_timer_item(app); });
    (void)app.shell.emit("status-changed", nullptr);
}

void AppTimerHooks::wake_sync() { app_.state()->server.sync_wake->notify(); }

void AppTimerHooks::emit_status_changed() { app::emit_status_changed(app_); }

void AppTimerHooks::spawn_timer_followup() {
    App& app = app_;
    (void)app.runtime.spawn([&app] {
        request_capture_status_report(app);
        app::emit_status_changed(app);
    });
}

void AppTimerHooks::log_activity_not_saved() { app::log_activity_not_saved(app_); }

bool AppTimerHooks::request_exit(int status) { return app_.shell.request_exit(status); }

// Called from any thread: the process ends without running destructors
// under the other threads' feet; everything kept is committed already.
void AppTimerHooks::exit_now(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

engine::Result<void> switch_timer(App& app, bool pause) {
    AppTimerHooks hooks(app);
    base::SodiumRandom random;
    return engine::switch_timer(*app.state()->engine, hooks, app.clock, random, pause);
}

engine::Result<void> quit_agent(App& app) {
    AppTimerHooks hooks(app);
    return engine::quit_agent(*app.state()->engine, hooks, app.clock);
}

namespace {

using shell::CommandCall;

void start_timer(App& app, CommandCall& call) {
    if (managed_state(app, call)) answer(call, switch_timer(app, /*pause=*/false));
}

void pause_timer(App& app, CommandCall& call) {
    if (managed_state(app, call)) answer(call, switch_timer(app, /*pause=*/true));
}

void set_note_draft(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto note = read_string_argument(call, "note");
    if (!note) return call.responder.fail(note.error().user_text());
    answer(call, engine::store_note_draft(*state->engine, std::move(*note)));
}

void quit_app(App& app, CommandCall& call) {
    if (managed_state(app, call)) answer(call, quit_agent(app));
}

constexpr std::array kCommands{
    CommandEntry{"start_timer", Way::Inline, start_timer},
    CommandEntry{"pause_timer", Way::Handler, pause_timer},
    CommandEntry{"set_note_draft", Way::Inline, set_note_draft},
    CommandEntry{"quit_app", Way::Inline, quit_app},
};

}  // namespace

std::span<const CommandEntry> timer_commands() { return kCommands; }

}  // namespace app
