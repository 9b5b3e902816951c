// Day plans and the day's activity: today_plan, save_day_plan,
// work_through_break_block and activity_for_day, and the feature's table.
#include "app/plans/plan_commands.h"

#include <array>

#include "app/commands/registry.h"
#include "app/plans/today.h"
#include "app/status_changed.h"
#include "base/joined_text.h"
#include "base/local_day.h"
#include "base/try.h"
#include "base/uuid.h"
#include "base/value_reader.h"
#include "domain/product.h"
#include "engine/break_placement.h"
#include "engine/day_records.h"

namespace app::plans {

namespace {

using shell::CommandCall;

constexpr int kActivityDays = 7;

Arg<plan::LocalDay> read_local_day_argument(const CommandCall& call) {
    return read_argument(call, "local", plan::local_day_from_value);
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
        [](const shell::Json& value) -> base::reader::Read<std::optional<std::string>> {
            if (value.is_null()) return std::optional<std::string>{};
            auto text = base::reader::read_string(value);
            if (!text) return std::unexpected(text.error());
            auto id = plan::block_id_from_text(*text);
            if (!id) {
                return std::unexpected(base::reader::invalid_value(value, "a UUID"));
            }
            return std::optional<std::string>(std::move(*id));
        });
}

}  // namespace

Arg<std::string> read_any_uuid_form_argument(const CommandCall& call, std::string_view key) {
    return read_argument(
        call, key, [](const shell::Json& value) -> base::reader::Read<std::string> {
            auto text = base::reader::read_string(value);
            if (!text) return std::unexpected(text.error());
            auto id = plan::block_id_from_text(*text);
            if (!id) return std::unexpected(base::reader::invalid_value(value, "a UUID"));
            return std::move(*id);
        });
}

CommandResult today_plan(App& app, AppState& state, const CommandCall& call) {
    const plan::LocalDay local = TRY(read_local_day_argument(call));
    const std::int64_t day_start = TRY(read_ms_argument(call, "dayStartMs"));
    const auto today = TRY(gather_today_plan(*state.engine, local, day_start, app.clock.now()));
    return plan::today_plan_json(today);
}

CommandResult save_day_plan(App& app, AppState& state, const CommandCall& call) {
    const plan::LocalDay local = TRY(read_local_day_argument(call));
    const auto blocks = TRY(read_argument(call, "blocks", plan::blocks_from_value));
    const std::optional<std::string> routine_id = TRY(read_routine_id_argument(call));
    const auto day = plan::parse_day(local.day);
    if (!day) return refuse(engine::PlanError::InvalidDay);
    const auto offset = plan::offset_from_minutes(local.offset_minutes);
    if (!offset) return refuse(engine::PlanError::InvalidOffset);
    // A routine id is stored as given, without looking the routine up.
    const auto origin =
        routine_id ? plan::PlanOrigin::from_routine(*routine_id) : plan::PlanOrigin::edited();
    TRY(engine::store_day_plan_locked(*state.engine, *day, *offset, blocks, origin));
    after_change(app, state);
    return nullptr;
}

// Reads and writes the plan under two holds of the store lock, as the
// break commands do: a plan saved by another command in between is
// replaced, which the front end answers by reloading on "status-changed".
CommandResult work_through_break_block(App& app, AppState& state, const CommandCall& call) {
    const plan::LocalDay local = TRY(read_local_day_argument(call));
    const auto day_plan = TRY(engine::load_day_plan(*state.engine, local));
    if (auto blocks = plan::replace_break_block_with_work(day_plan.blocks, local.minute,
                                                          base::new_uuid_v4())) {
        const auto day = plan::parse_day(local.day);
        if (!day) return refuse(engine::PlanError::InvalidDay);
        const auto offset = plan::offset_from_minutes(local.offset_minutes);
        if (!offset) return refuse(engine::PlanError::InvalidOffset);
        TRY(engine::store_day_plan_locked(*state.engine, *day, *offset, *blocks,
                                          plan::PlanOrigin::edited()));
    }
    after_change(app, state);
    return nullptr;
}

CommandResult activity_for_day(App& app, AppState& state, const CommandCall& call) {
    using namespace std::chrono;
    const std::string text = TRY(read_string_argument(call, "day"));
    const auto timezone_unreadable =
        base::joined<domain::kProductName, " could not read the time zone of this computer.">;
    const auto today = base::local_date_of(app.clock.now());
    if (!today) return refuse(timezone_unreadable);
    const auto date = plan::parse_day(text);
    if (!date) return refuse("The day is not a valid date.");
    const sys_days day{*date};
    if (day > sys_days{*today} || day < sys_days{*today} - days{kActivityDays - 1}) {
        return refuse("Activity is kept for the last 7 days only.");
    }
    const auto start = base::local_midnight(*date);
    const auto end = base::local_midnight(year_month_day{day + days{1}});
    if (!start || !end) return refuse(timezone_unreadable);
    // A computer that is not enrolled has no diary to show: an empty list
    // would read as a day without activity.
    const auto enrollment = TRY(engine::load_enrollment(*state.engine));
    if (!enrollment) return refuse(engine::EngineError(engine::EngineError::Kind::NotEnrolled));

    const auto events = TRY(engine::activity_events_between(*state.engine, *start, *end));
    shell::Json items = shell::Json::array();
    for (const auto& event : events) {
        shell::Json item = shell::Json::object();
        item["atMs"] = base::to_millis(event.at);
        item["code"] = std::string(domain::activity_code_text(event.code));
        item["idleMinutes"] =
            event.idle_minutes ? shell::Json(*event.idle_minutes) : shell::Json(nullptr);
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

constexpr std::array kCommands{
    CommandEntry{"today_plan", Way::Inline, Needs::State, today_plan},
    CommandEntry{"save_day_plan", Way::Inline, Needs::State, save_day_plan},
    CommandEntry{"work_through_break_block", Way::Inline, Needs::State, work_through_break_block},
    CommandEntry{"activity_for_day", Way::Inline, Needs::State, activity_for_day},
    CommandEntry{"routines", Way::Inline, Needs::State, routines},
    CommandEntry{"save_routine", Way::Inline, Needs::State, save_routine},
    CommandEntry{"delete_routine", Way::Inline, Needs::State, delete_routine},
    CommandEntry{"export_routines", Way::Task, Needs::State, export_routines},
    CommandEntry{"pick_routine_import", Way::Task, Needs::State, pick_routine_import},
    CommandEntry{"apply_routine_import", Way::Inline, Needs::State, apply_routine_import},
    CommandEntry{"cancel_routine_import", Way::Inline, Needs::State, cancel_routine_import},
};

}  // namespace

}  // namespace app::plans

namespace app {

std::span<const CommandEntry> plan_commands() { return plans::kCommands; }

}  // namespace app
