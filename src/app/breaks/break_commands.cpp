// The break commands: preview and start a meal or personal break in the day's
// plan, start a Pomodoro break, add time to the open break, back to work.
#include <array>

#include "app/commands/args.h"
#include "app/commands/registry.h"
#include "app/timer_service.h"
#include "base/random.h"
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

void refuse_break_length(CommandCall& call) {
    call.responder.fail(engine::user_text(engine::PlanError::InvalidBreakLength));
}

struct BreakArguments {
    plan::LocalDay local;
    plan::BlockKind kind;
    std::uint32_t minutes;
};

// local, kind and minutes, in that order; answers the first failure itself.
std::optional<BreakArguments> read_break_arguments(CommandCall& call) {
    auto local = read_local_day_argument(call);
    if (!local) return call.responder.fail(local.error().user_text()), std::nullopt;
    auto kind = read_kind_argument(call);
    if (!kind) return call.responder.fail(kind.error().user_text()), std::nullopt;
    auto minutes = read_minutes_argument(call);
    if (!minutes) return call.responder.fail(minutes.error().user_text()), std::nullopt;
    return BreakArguments{std::move(*local), *kind, *minutes};
}

void after_change(App& app, AppState& state) {
    state.server.sync_wake->notify();
    emit_status_changed(app);
}

void preview_break(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto args = read_break_arguments(call);
    if (!args) return;
    auto day_plan = engine::load_day_plan(*state->engine, args->local);
    if (!day_plan) return call.responder.fail(day_plan.error().user_text());
    if (!valid_break_length(args->minutes)) return refuse_break_length(call);
    const auto placement =
        engine::place_break_block(day_plan->blocks, args->local.minute, args->kind, args->minutes);
    if (!placement) return call.responder.ok(nullptr);
    call.responder.ok(engine::break_preview(*placement));
}

// Begins the break and writes the day's plan in one transaction: a refused
// break, or one that finds a break already open, leaves the plan exactly as
// it was, and a plan that cannot be written leaves the break unbegun. A
// break already open is refused with its own text.
void start_break(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto args = read_break_arguments(call);
    if (!args) return;
    engine::Engine& engine = *state->engine;
    auto loaded = engine::read_day_plan(engine, args->local);
    if (!loaded) return call.responder.fail(loaded.error().user_text());
    if (!valid_break_length(args->minutes)) return refuse_break_length(call);

    const auto placement = engine::place_break_block(loaded->plan.blocks, args->local.minute,
                                                     args->kind, args->minutes);
    std::uint64_t length = args->minutes;
    std::optional<std::chrono::year_month_day> day;
    std::optional<std::chrono::minutes> offset;
    if (placement) {
        // A fixed block that cut the break makes it shorter than asked.
        length = placement->break_block.end - placement->break_block.start;
        if (!valid_break_length(length)) return refuse_break_length(call);
    }
    if (placement || loaded->from_unstored_routine) {
        day = plan::parse_day(args->local.day);
        if (!day) return call.responder.fail(engine::user_text(engine::PlanError::InvalidDay));
        offset = plan::offset_from_minutes(args->local.offset_minutes);
        if (!offset) {
            return call.responder.fail(engine::user_text(engine::PlanError::InvalidOffset));
        }
    }

    std::optional<engine::BreakPlan> plan;
    if (placement || loaded->from_unstored_routine) {
        // A day drawn from a routine is stored here for the first time, so
        // it is stored as that routine's; a stored day keeps its origin.
        const auto origin = loaded->from_unstored_routine
                                ? plan::PlanOrigin::from_routine(*loaded->plan.routine_id)
                                : plan::PlanOrigin::keep();
        plan = engine::BreakPlan{*day, *offset, placement ? placement->blocks : loaded->plan.blocks,
                                 origin};
    }
    const auto kind =
        args->kind == plan::BlockKind::Meal ? domain::BreakKind::Meal : domain::BreakKind::Personal;
    auto began =
        engine::begin_break(engine, app.clock.now(), kind,
                            std::chrono::seconds{static_cast<std::int64_t>(length) * 60}, plan);
    if (!began) return call.responder.fail(began.error().user_text());
    if (!began->began) return call.responder.fail(kBreakAlreadyOpen);
    after_change(app, *state);
    call.responder.ok(nullptr);
}

void start_pomodoro_break(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto minutes = read_minutes_argument(call);
    if (!minutes) return call.responder.fail(minutes.error().user_text());
    if (!valid_break_length(*minutes)) return refuse_break_length(call);
    auto began = engine::begin_break(*state->engine, app.clock.now(), domain::BreakKind::Pomodoro,
                                     std::chrono::minutes{*minutes});
    if (!began) return call.responder.fail(began.error().user_text());
    after_change(app, *state);
    call.responder.ok(nullptr);
}

// Moves the planned end only: no enrollment check, no sync wake-up (the
// planned end is not uploaded), no activity event, the plan untouched.
void add_break_time(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto minutes = read_minutes_argument(call);
    if (!minutes) return call.responder.fail(minutes.error().user_text());
    if (!valid_break_length(*minutes)) return refuse_break_length(call);
    auto extended = engine::extend_open_break_by(*state->engine, std::chrono::minutes{*minutes});
    if (!extended) return call.responder.fail(extended.error().user_text());
    emit_status_changed(app);
    call.responder.ok(nullptr);
}

void back_to_work(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    const base::DateTime now = app.clock.now();
    base::SodiumRandom random;
    if (auto resumed = engine::resume_work(*state->engine, now, random); !resumed) {
        return call.responder.fail(resumed.error().user_text());
    }
    engine::note_activity_event(*state->engine, domain::ActivityCode::BackToWork, now);
    after_change(app, *state);
    call.responder.ok(nullptr);
}

constexpr std::array kCommands{
    CommandEntry{"preview_break", Way::Inline, preview_break},
    CommandEntry{"start_break", Way::Inline, start_break},
    CommandEntry{"start_pomodoro_break", Way::Inline, start_pomodoro_break},
    CommandEntry{"add_break_time", Way::Inline, add_break_time},
    CommandEntry{"back_to_work", Way::Inline, back_to_work},
};

}  // namespace

std::span<const CommandEntry> break_commands() { return kCommands; }

}  // namespace app
