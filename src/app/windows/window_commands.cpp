// The window commands: the popover's height, the Today window and the views'
// failures.
#include <fmt/format.h>

#include <array>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/problems.h"
#include "app/windows/popover.h"
#include "app/windows/windows.h"

namespace app {

namespace {

using shell::CommandCall;

void answer_today(CommandCall& call, const std::expected<void, TodayWindowError>& outcome) {
    if (outcome) return call.responder.ok();
    call.responder.fail(std::string(user_text(outcome.error())));
}

void fit_window_height(App& app, CommandCall& call) {
    if (managed_state(app, call) == nullptr) return;
    auto height = read_f64_argument(call, "height");
    if (!height) return call.responder.fail(height.error().user_text());
    auto fitted = fit_popover_height(app, *height);
    if (fitted) return call.responder.ok();
    call.responder.fail(std::string(user_text(fitted.error())));
}

constexpr std::array<std::string_view, 2> kBreakChoices{"meal", "personal"};

void open_today(App& app, CommandCall& call) {
    if (managed_state(app, call) == nullptr) return;
    std::optional<TodayBreakChoice> choice;
    // An absent choice counts as null.
    if (call.raw_body || (call.args.is_object() && call.args.contains("choice") &&
                          !call.args.at("choice").is_null())) {
        auto word = read_enum_argument(call, "choice", kBreakChoices);
        if (!word) return call.responder.fail(word.error().user_text());
        choice = *word == 0 ? TodayBreakChoice::Meal : TodayBreakChoice::Personal;
    }
    answer_today(call, app::open_today(app, choice));
}

void set_today_unsaved(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto unsaved = read_bool_argument(call, "unsaved");
    if (!unsaved) return call.responder.fail(unsaved.error().user_text());
    state->windows.today_unsaved.store(*unsaved, std::memory_order_seq_cst);
    call.responder.ok();
}

void hide_today(App& app, CommandCall& call) {
    if (managed_state(app, call) == nullptr) return;
    answer_today(call, app::hide_today(app));
}

constexpr std::array<std::string_view, 4> kFailedViews{"popover", "today", "owner", "preview"};

void record_view_failure(App& app, CommandCall& call) {
    if (managed_state(app, call) == nullptr) return;
    auto view = read_enum_argument(call, "view", kFailedViews);
    if (!view) return call.responder.fail(view.error().user_text());
    report_failure(app, fmt::format("view_failed_{}", kFailedViews[*view]));
    call.responder.ok();
}

constexpr std::array kCommands{
    CommandEntry{"fit_window_height", Way::Inline, fit_window_height},
    CommandEntry{"open_today", Way::Inline, open_today},
    CommandEntry{"set_today_unsaved", Way::Inline, set_today_unsaved},
    CommandEntry{"hide_today", Way::Inline, hide_today},
    CommandEntry{"record_view_failure", Way::Inline, record_view_failure},
};

}  // namespace

std::span<const CommandEntry> window_commands() { return kCommands; }

}  // namespace app
