// The window commands: the popover's height, the Today window and the views'
// failures.
#include <fmt/format.h>

#include <array>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/problems.h"
#include "app/windows/popover.h"
#include "app/windows/windows.h"
#include "base/try.h"

namespace app {

namespace {

using shell::CommandCall;

CommandResult fit_window_height(App& app, AppState&, const CommandCall& call) {
    const double height = TRY(read_f64_argument(call, "height"));
    TRY(fit_popover_height(app, height));
    return nullptr;
}

constexpr std::array<std::string_view, 2> kBreakChoices{"meal", "personal"};

CommandResult open_today(App& app, AppState&, const CommandCall& call) {
    std::optional<TodayBreakChoice> choice;
    // An absent choice counts as null.
    if (call.raw_body || (call.args.is_object() && call.args.contains("choice") &&
                          !call.args.at("choice").is_null())) {
        const std::size_t word = TRY(read_enum_argument(call, "choice", kBreakChoices));
        choice = word == 0 ? TodayBreakChoice::Meal : TodayBreakChoice::Personal;
    }
    TRY(app::open_today(app, choice));
    return nullptr;
}

CommandResult set_today_unsaved(App&, AppState& state, const CommandCall& call) {
    const bool unsaved = TRY(read_bool_argument(call, "unsaved"));
    state.windows.today_unsaved.store(unsaved, std::memory_order_seq_cst);
    return nullptr;
}

CommandResult hide_today(App& app, AppState&, const CommandCall&) {
    TRY(app::hide_today(app));
    return nullptr;
}

constexpr std::array<std::string_view, 4> kFailedViews{"popover", "today", "owner", "preview"};

CommandResult record_view_failure(App& app, AppState&, const CommandCall& call) {
    const std::size_t view = TRY(read_enum_argument(call, "view", kFailedViews));
    report_failure(app, fmt::format("view_failed_{}", kFailedViews[view]));
    return nullptr;
}

constexpr std::array kCommands{
    CommandEntry{"fit_window_height", Way::Inline, Needs::State, fit_window_height},
    CommandEntry{"open_today", Way::Inline, Needs::State, open_today},
    CommandEntry{"set_today_unsaved", Way::Inline, Needs::State, set_today_unsaved},
    CommandEntry{"hide_today", Way::Inline, Needs::State, hide_today},
    CommandEntry{"record_view_failure", Way::Inline, Needs::State, record_view_failure},
};

}  // namespace

std::span<const CommandEntry> window_commands() { return kCommands; }

}  // namespace app
