#pragma once
// The bodies of the plans feature's commands, listed in one table by
// plan_commands.cpp.
#include "app/commands/args.h"
#include "app/commands/command_support.h"
#include "app/state.h"

namespace app::plans {

// Day plans and the day's activity (plan_commands.cpp).
void today_plan(App& app, shell::CommandCall& call);
void save_day_plan(App& app, shell::CommandCall& call);
void work_through_break_block(App& app, shell::CommandCall& call);
void activity_for_day(App& app, shell::CommandCall& call);

// Routines (routine_commands.cpp).
void routines(App& app, shell::CommandCall& call);
void save_routine(App& app, shell::CommandCall& call);
void delete_routine(App& app, shell::CommandCall& call);
void apply_routine_import(App& app, shell::CommandCall& call);
void cancel_routine_import(App& app, shell::CommandCall& call);

// Routine files through the desktop's file dialogs (routine_exchange.cpp).
void export_routines(App& app, shell::CommandCall& call);
void pick_routine_import(App& app, shell::CommandCall& call);

// Puts the value in place of the pending routine import; false when the
// lock is poisoned (the value is dropped then).
[[nodiscard]] bool replace_routine_imports(AppState& state, std::optional<RoutineImport> value);

// A UUID argument in any of its text forms, in lower-case hyphenated form.
[[nodiscard]] Arg<std::string> read_any_uuid_form_argument(const shell::CommandCall& call,
                                                           std::string_view key);

}  // namespace app::plans
