// The break commands: preview and start a meal or personal break in the day's
// plan, start a Pomodoro break, add time to the open break, back to work.
#include <array>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/status_changed.h"
#include "base/random.h"
#include "base/try.h"
#include "base/value_reader.h"
#include "engine/break_placement.h"
#include "engine/breaks.h"

namespace app {

namespace {

using shell::CommandCall;
using shell::Json;

constexpr std::uint32_t kLongestBreakMinutes = 1440;
// A meal or personal break asked for while another break (a Pomodoro one,
// say) is open: nothing starts, and the member must not be told it did.
constexpr const char* kBreakAlreadyOpen =
    "You are already on a break. Go back to work before starting another.";

Arg<plan::LocalDay> read_local_day_argument(const CommandCall& call) {
    return read_argument(call, "local", plan::local_day_from_value);
}
Arg<plan::BlockKind> read_kind_argument(const CommandCall& call) {
    return read_argument(call, "kind", plan::block_kind_from_value);
}
Arg<std::uint32_t> read_minutes_argument(const CommandCall& call) {
    return read_argument(call, "minutes", base::reader::read_u32);
}

bool valid_break_length(std::uint64_t minutes) {
    return minutes >= 1 && minutes <= kLongestBreakMinutes;
}

struct BreakArguments {
    plan::LocalDay local;
    plan::BlockKind kind;
    std::uint32_t minutes;
};

// local, kind and minutes, in that order: the first that fails is the answer.
Arg<BreakArguments> read_break_arguments(const CommandCall& call) {
    plan::LocalDay local = TRY(read_local_day_argument(call));
    const plan::BlockKind kind = TRY(read_kind_argument(call));
    const std::uint32_t minutes = TRY(read_minutes_argument(call));
    return BreakArguments{std::move(local), kind, minutes};
}

void after_change(App& app, AppState& state) {
    state.server.sync_wake->notify();
    emit_status_changed(app);
}

CommandResult preview_break(App&, AppState& state, const CommandCall& call) {
    const BreakArguments args = TRY(read_break_arguments(call));
    const auto day_plan = TRY(engine::load_day_plan(*state.engine, args.local));
    if (!valid_break_length(args.minutes)) return refuse(engine::PlanError::InvalidBreakLength);
    const auto placement =
        engine::place_break_block(day_plan.blocks, args.local.minute, args.kind, args.minutes);
    if (!placement) return nullptr;
    return engine::break_preview(*placement);
}

// Begins the break and writes the day's plan in one transaction: a refused
// break, or one that finds a break already open, leaves the plan exactly as
// it was, and a plan that cannot be written leaves the break unbegun. A
// break already open is refused with its own text.
CommandResult start_break(App& app, AppState& state, const CommandCall& call) {
    const BreakArguments args = TRY(read_break_arguments(call));
    engine::Engine& engine = *state.engine;
    const auto loaded = TRY(engine::read_day_plan(engine, args.local));
    if (!valid_break_length(args.minutes)) return refuse(engine::PlanError::InvalidBreakLength);

    const auto placement =
        engine::place_break_block(loaded.plan.blocks, args.local.minute, args.kind, args.minutes);
    std::uint64_t length = args.minutes;
    std::optional<std::chrono::year_month_day> day;
    std::optional<std::chrono::minutes> offset;
    if (placement) {
        // A fixed block that cut the break makes it shorter than asked.
        length = placement->break_block.end - placement->break_block.start;
        if (!valid_break_length(length)) return refuse(engine::PlanError::InvalidBreakLength);
    }
    if (placement || loaded.from_unstored_routine) {
        day = plan::parse_day(args.local.day);
        if (!day) return refuse(engine::PlanError::InvalidDay);
        offset = plan::offset_from_minutes(args.local.offset_minutes);
        if (!offset) return refuse(engine::PlanError::InvalidOffset);
    }

    std::optional<engine::BreakPlan> plan;
    if (placement || loaded.from_unstored_routine) {
        // A day drawn from a routine is stored here for the first time, so
        // it is stored as that routine's; a stored day keeps its origin.
        const auto origin = loaded.from_unstored_routine
                                ? plan::PlanOrigin::from_routine(*loaded.plan.routine_id)
                                : plan::PlanOrigin::keep();
        plan = engine::BreakPlan{*day, *offset, placement ? placement->blocks : loaded.plan.blocks,
                                 origin};
    }
    const auto kind =
        args.kind == plan::BlockKind::Meal ? domain::BreakKind::Meal : domain::BreakKind::Personal;
    const auto began = TRY(
        engine::begin_break(engine, app.clock.now(), kind,
                            std::chrono::seconds{static_cast<std::int64_t>(length) * 60}, plan));
    if (!began.began) return refuse(kBreakAlreadyOpen);
    after_change(app, state);
    return nullptr;
}

CommandResult start_pomodoro_break(App& app, AppState& state, const CommandCall& call) {
    const std::uint32_t minutes = TRY(read_minutes_argument(call));
    if (!valid_break_length(minutes)) return refuse(engine::PlanError::InvalidBreakLength);
    TRY(engine::begin_break(*state.engine, app.clock.now(), domain::BreakKind::Pomodoro,
                            std::chrono::minutes{minutes}));
    after_change(app, state);
    return nullptr;
}

// Moves the planned end only: no enrollment check, no sync wake-up (the
// planned end is not uploaded), no activity event, the plan untouched.
CommandResult add_break_time(App& app, AppState& state, const CommandCall& call) {
    const std::uint32_t minutes = TRY(read_minutes_argument(call));
    if (!valid_break_length(minutes)) return refuse(engine::PlanError::InvalidBreakLength);
    TRY(engine::extend_open_break_by(*state.engine, std::chrono::minutes{minutes}));
    emit_status_changed(app);
    return nullptr;
}

CommandResult back_to_work(App& app, AppState& state, const CommandCall&) {
    const base::DateTime now = app.clock.now();
    base::SodiumRandom random;
    TRY(engine::resume_work(*state.engine, now, random));
    engine::note_activity_event(*state.engine, domain::ActivityCode::BackToWork, now);
    after_change(app, state);
    return nullptr;
}

constexpr std::array kCommands{
    CommandEntry{"preview_break", Way::Inline, Needs::State, preview_break},
    CommandEntry{"start_break", Way::Inline, Needs::State, start_break},
    CommandEntry{"start_pomodoro_break", Way::Inline, Needs::State, start_pomodoro_break},
    CommandEntry{"add_break_time", Way::Inline, Needs::State, add_break_time},
    CommandEntry{"back_to_work", Way::Inline, Needs::State, back_to_work},
};

}  // namespace

std::span<const CommandEntry> break_commands() { return kCommands; }

}  // namespace app
