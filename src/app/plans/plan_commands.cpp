// Day plans and the day's activity: today_plan, save_day_plan,
// work_through_break_block and activity_for_day, and the feature's table.
#include "app/plans/plan_commands.h"

#include <array>

#include "app/commands/registry.h"
#include "app/plans/today.h"
#include "app/timer_service.h"
#include "base/local_day.h"
#include "base/uuid.h"
#include "base/value_reader.h"
#include "engine/break_placement.h"
#include "engine/day_records.h"

namespace app::plans {

namespace {

using shell::CommandCall;

constexpr int kActivityDays = 7;

Arg<plan::LocalDay> read_local_day_argument(const CommandCall& call) {
    return read_argument(call, "local", plan::local_day_from_value);
}

void fail_with(CommandCall& call, engine::PlanError error) {
    call.responder.fail(engine::user_text(error));
}

void after_change(App& app, AppState& state) {
    state.server.sync_wake->notify();
    emit_status_changed(app);
}

// routineId: left out or null for none, else a UUID in any text form.
Arg<std::optional<std::string>> read_routine_id_argument(const CommandCall& call) {
    if (call.raw_body || !call.args.is_object() || !call.args.contains("routineId")) {
        return std::optional<std::string>{};
    }
    return read_argument(
        call, "routineId",
        [](const shell::Json& value) -> std::expected<std::optional<std::string>, std::string> {
            if (value.is_null()) return std::optional<std::string>{};
            auto text = base::reader::read_string(value);
            if (!text) return std::unexpected(text.error());
            auto id = plan::block_id_from_text(*text);
            if (!id) {
                return std::unexpected("invalid value: " + base::reader::describe(value) +
                                       ", expected a UUID");
            }
            return std::optional<std::string>(std::move(*id));
        });
}

}  // namespace

Arg<std::string> read_any_uuid_form_argument(const CommandCall& call, std::string_view key) {
    return read_argument(
        call, key, [](const shell::Json& value) -> std::expected<std::string, std::string> {
            auto text = base::reader::read_string(value);
            if (!text) return std::unexpected(text.error());
            auto id = plan::block_id_from_text(*text);
            if (!id)
                return std::unexpected("invalid value: " + base::reader::describe(value) +
                                       ", expected a UUID");
            return std::move(*id);
        });
}

void today_plan(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto local = read_local_day_argument(call);
    if (!local) return call.responder.fail(local.error().user_text());
    auto day_start = read_ms_argument(call, "dayStartMs");
    if (!day_start) return call.responder.fail(day_start.error().user_text());
    auto today = gather_today_plan(*state->engine, *local, *day_start, app.clock.now());
    if (!today) return call.responder.fail(today.error().user_text());
    call.responder.ok(plan::today_plan_json(*today));
}

void save_day_plan(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto local = read_local_day_argument(call);
    if (!local) return call.responder.fail(local.error().user_text());
    auto blocks = read_argument(call, "blocks", plan::blocks_from_value);
    if (!blocks) return call.responder.fail(blocks.error().user_text());
    auto routine_id = read_routine_id_argument(call);
    if (!routine_id) return call.responder.fail(routine_id.error().user_text());
    const auto day = plan::parse_day(local->day);
    if (!day) return fail_with(call, engine::PlanError::InvalidDay);
    const auto offset = plan::offset_from_minutes(local->offset_minutes);
    if (!offset) return fail_with(call, engine::PlanError::InvalidOffset);
    // A routine id is stored as given, without looking the routine up.
    const auto origin =
        *routine_id ? plan::PlanOrigin::from_routine(**routine_id) : plan::PlanOrigin::edited();
    auto stored = engine::store_day_plan_locked(*state->engine, *day, *offset, *blocks, origin);
    if (!stored) return call.responder.fail(stored.error().user_text());
    after_change(app, *state);
    call.responder.ok(nullptr);
}

// Reads and writes the plan under two holds of the store lock, as the
// break commands do: a plan saved by another command in between is
// replaced, which the front end answers by reloading on "status-changed".
void work_through_break_block(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto local = read_local_day_argument(call);
    if (!local) return call.responder.fail(local.error().user_text());
    auto day_plan = engine::load_day_plan(*state->engine, *local);
    if (!day_plan) return call.responder.fail(day_plan.error().user_text());
    if (auto blocks = plan::replace_break_block_with_work(day_plan->blocks, local->minute,
                                                          base::new_uuid_v4())) {
        const auto day = plan::parse_day(local->day);
        if (!day) return fail_with(call, engine::PlanError::InvalidDay);
        const auto offset = plan::offset_from_minutes(local->offset_minutes);
        if (!offset) return fail_with(call, engine::PlanError::InvalidOffset);
        auto stored = engine::store_day_plan_locked(*state->engine, *day, *offset, *blocks,
                                                    plan::PlanOrigin::edited());
        if (!stored) return call.responder.fail(stored.error().user_text());
    }
    after_change(app, *state);
    call.responder.ok(nullptr);
}

void activity_for_day(App& app, CommandCall& call) {
    using namespace std::chrono;
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto text = read_string_argument(call, "day");
    if (!text) return call.responder.fail(text.error().user_text());
    const auto timezone_unreadable = "Vostrel Halyx could not read the time zone of this computer.";
    const auto today = base::local_date_of(app.clock.now());
    if (!today) return call.responder.fail(timezone_unreadable);
    const auto date = plan::parse_day(*text);
    if (!date) return call.responder.fail("The day is not a valid date.");
    const sys_days day{*date};
    if (day > sys_days{*today} || day < sys_days{*today} - days{kActivityDays - 1}) {
        return call.responder.fail("Activity is kept for the last 7 days only.");
    }
    const auto start = base::local_midnight(*date);
    const auto end = base::local_midnight(year_month_day{day + days{1}});
    if (!start || !end) return call.responder.fail(timezone_unreadable);
    // A computer that is not enrolled has no diary to show: an empty list
    // would read as a day without activity.
    const auto enrollment = engine::load_enrollment(*state->engine);
    if (!enrollment) return call.responder.fail(enrollment.error().user_text());
    if (!*enrollment) {
        return call.responder.fail(
            engine::EngineError(engine::EngineError::Kind::NotEnrolled).user_text());
    }

    auto events = engine::activity_events_between(*state->engine, *start, *end);
    if (!events) return call.responder.fail(events.error().user_text());
    shell::Json items = shell::Json::array();
    for (const auto& event : *events) {
        shell::Json item = shell::Json::object();
        item["atMs"] = base::to_millis(event.at);
        item["code"] = std::string(domain::activity_code_text(event.code));
        item["idleMinutes"] =
            event.idle_minutes ? shell::Json(*event.idle_minutes) : shell::Json(nullptr);
        items.push_back(std::move(item));
    }
    call.responder.ok(std::move(items));
}

namespace {

constexpr std::array kCommands{
    CommandEntry{"today_plan", Way::Inline, today_plan},
    CommandEntry{"save_day_plan", Way::Inline, save_day_plan},
    CommandEntry{"work_through_break_block", Way::Inline, work_through_break_block},
    CommandEntry{"activity_for_day", Way::Inline, activity_for_day},
    CommandEntry{"routines", Way::Inline, routines},
    CommandEntry{"save_routine", Way::Inline, save_routine},
    CommandEntry{"delete_routine", Way::Inline, delete_routine},
    CommandEntry{"export_routines", Way::Task, export_routines},
    CommandEntry{"pick_routine_import", Way::Task, pick_routine_import},
    CommandEntry{"apply_routine_import", Way::Inline, apply_routine_import},
    CommandEntry{"cancel_routine_import", Way::Inline, cancel_routine_import},
};

}  // namespace

}  // namespace app::plans

namespace app {

std::span<const CommandEntry> plan_commands() { return plans::kCommands; }

}  // namespace app
