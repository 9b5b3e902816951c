#pragma once
// The bodies of the plans feature's commands, listed in one table by
// plan_commands.cpp.
#include "app/commands/args.h"
#include "app/commands/command_support.h"
#include "app/state.h"

namespace app::plans {

// Day plans and the day's activity (plan_commands.cpp).
[[nodiscard]] CommandResult today_plan(App& app, AppState& state, const shell::CommandCall& call);
[[nodiscard]] CommandResult save_day_plan(App& app, AppState& state,
                                          const shell::CommandCall& call);
[[nodiscard]] CommandResult work_through_break_block(App& app, AppState& state,
                                                     const shell::CommandCall& call);
[[nodiscard]] CommandResult activity_for_day(App& app, AppState& state,
                                             const shell::CommandCall& call);

// Routines (routine_commands.cpp).
[[nodiscard]] CommandResult routines(App& app, AppState& state, const shell::CommandCall& call);
[[nodiscard]] CommandResult save_routine(App& app, AppState& state, const shell::CommandCall& call);
[[nodiscard]] CommandResult delete_routine(App& app, AppState& state,
                                           const shell::CommandCall& call);
[[nodiscard]] CommandResult apply_routine_import(App& app, AppState& state,
                                                 const shell::CommandCall& call);
[[nodiscard]] CommandResult cancel_routine_import(App& app, AppState& state,
                                                  const shell::CommandCall& call);

// Routine files through the desktop's file dialogs (routine_exchange.cpp):
// each answers once the member has chosen, through its LaterAnswer.
[[nodiscard]] std::expected<void, CommandFailure> export_routines(App& app, AppState& state,
                                                                  const shell::CommandCall& call,
                                                                  LaterAnswer answer);
[[nodiscard]] std::expected<void, CommandFailure> pick_routine_import(
    App& app, AppState& state, const shell::CommandCall& call, LaterAnswer answer);

// Puts the value in place of the pending routine import; false when the
// lock is poisoned (the value is dropped then).
[[nodiscard]] bool replace_routine_imports(AppState& state, std::optional<RoutineImport> value);

// A UUID argument in any of its text forms, in lower-case hyphenated form.
[[nodiscard]] Arg<std::string> read_any_uuid_form_argument(const shell::CommandCall& call,
                                                           std::string_view key);

}  // namespace app::plans
