#include "store/day_plans.h"

#include <fmt/format.h>

#include <limits>

#include "base/uuid.h"

namespace store {

namespace {

constexpr std::string_view kUpsertDayPlan =
    "INSERT INTO day_plans\n"
    "                (day, offset_minutes, blocks, routine_id, edited, revision, synced_revision)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, 1, 0)\n"
    "             ON CONFLICT (day) DO UPDATE SET offset_minutes = excluded.offset_minutes,\n"
    "                blocks = excluded.blocks, revision = day_plans.revision + 1,\n"
    "                routine_id = iif(?6, day_plans.routine_id, excluded.routine_id),\n"
    "                edited = iif(?6, day_plans.edited, excluded.edited)";

constexpr std::string_view kSelectDayPlan =
    "SELECT blocks, routine_id, edited FROM day_plans WHERE day = ?1";

// The listing template; only these two filters are ever put into it.
constexpr std::string_view kDayPlanListing =
    "SELECT day, offset_minutes, blocks, revision FROM day_plans\n"
    "             WHERE {} ORDER BY day";

constexpr std::string_view kSelectRoutines = "SELECT id, name, days, blocks FROM routines ORDER BY name";

Result<std::vector<DayPlanRow>> collect_day_plans(Statement& statement) {
    std::vector<DayPlanRow> out;
    while (true) {
        auto row = statement.step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return out;
        auto plan_row = read_day_plan_row(statement);
        if (!plan_row) return std::unexpected(plan_row.error());
        out.push_back(std::move(*plan_row));
    }
}

}  // namespace

Result<plan::Blocks> read_blocks(std::string_view text) {
    auto blocks = plan::blocks_from_json(text);
    if (!blocks) return std::unexpected(StoreError::invalid_row());
    return std::move(*blocks);
}

Result<void> upsert_day_plan(Connection& db, std::chrono::year_month_day day,
                             std::chrono::minutes offset, const plan::Blocks& blocks,
                             const plan::PlanOrigin& origin) {
    using Kind = plan::PlanOrigin::Kind;
    std::optional<std::string> routine_id;
    std::int64_t edited = 0;
    std::int64_t keep = 0;
    switch (origin.kind) {
        case Kind::FromRoutine: {
            // The id goes into the row in the one form every reader accepts.
            auto id = base::canonical_uuid(origin.routine_id);
            if (!id) return std::unexpected(StoreError::invalid_row());
            routine_id = std::move(*id);
            break;
        }
        case Kind::Edited: edited = 1; break;
        case Kind::Keep: keep = 1; break;
    }
    auto done = db.execute(kUpsertDayPlan, plan::day_text(day),
                           static_cast<std::int64_t>(offset.count()), plan::blocks_to_json(blocks),
                           routine_id, edited, keep);
    if (!done) return std::unexpected(done.error());
    return {};
}

Result<std::optional<plan::DayPlan>> query_day_plan(Connection& db, std::chrono::year_month_day day) {
    auto statement = db.prepare(kSelectDayPlan);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(plan::day_text(day)); !bound) {
        return std::unexpected(bound.error());
    }
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<plan::DayPlan>{};

    plan::DayPlan out;
    auto text = statement->get_text(0);
    if (!text) return std::unexpected(text.error());
    auto blocks = read_blocks(*text);
    if (!blocks) return std::unexpected(blocks.error());
    out.blocks = std::move(*blocks);
    auto routine_id = statement->get_optional_text(1);
    if (!routine_id) return std::unexpected(routine_id.error());
    if (*routine_id) {
        auto id = base::canonical_uuid(**routine_id);
        if (!id) return std::unexpected(StoreError::invalid_row());
        out.routine_id = std::move(*id);
    }
    auto edited = statement->get_i64(2);
    if (!edited) return std::unexpected(edited.error());
    out.edited = *edited != 0;
    return std::optional<plan::DayPlan>(std::move(out));
}

Result<DayPlanRow> read_day_plan_row(const Statement& row) {
    DayPlanRow out;
    auto day = row.get_text(0);
    if (!day) return std::unexpected(day.error());
    const auto date = plan::parse_day(*day);
    if (!date) return std::unexpected(StoreError::invalid_row());
    out.day = *date;

    auto offset = row.get_i64(1);
    if (!offset) return std::unexpected(offset.error());
    if (*offset < std::numeric_limits<std::int32_t>::min() ||
        *offset > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(StoreError::invalid_row());
    }
    const auto valid_offset = plan::offset_from_minutes(static_cast<std::int32_t>(*offset));
    if (!valid_offset) return std::unexpected(StoreError::invalid_row());
    out.offset = *valid_offset;

    auto text = row.get_text(2);
    if (!text) return std::unexpected(text.error());
    auto blocks = read_blocks(*text);
    if (!blocks) return std::unexpected(blocks.error());
    out.blocks = std::move(*blocks);

    auto revision = row.get_i64(3);
    if (!revision) return std::unexpected(revision.error());
    out.revision = *revision;
    return out;
}

Result<std::vector<DayPlanRow>> unsynced_day_plans(Connection& db) {
    auto statement = db.prepare(fmt::format(kDayPlanListing, "synced_revision < revision"));
    if (!statement) return std::unexpected(statement.error());
    return collect_day_plans(*statement);
}

Result<std::vector<DayPlanRow>> day_plans_between(Connection& db, std::chrono::year_month_day first,
                                                  std::chrono::year_month_day last) {
    auto statement = db.prepare(fmt::format(kDayPlanListing, "day BETWEEN ?1 AND ?2"));
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(plan::day_text(first), plan::day_text(last)); !bound) {
        return std::unexpected(bound.error());
    }
    return collect_day_plans(*statement);
}

Result<plan::Routine> read_routine_row(const Statement& row) {
    plan::Routine out;
    auto id = row.get_text(0);
    if (!id) return std::unexpected(id.error());
    auto canonical = base::canonical_uuid(*id);
    if (!canonical) return std::unexpected(StoreError::invalid_row());
    out.id = std::move(*canonical);
    auto name = row.get_text(1);
    if (!name) return std::unexpected(name.error());
    out.name = std::move(*name);
    auto days = row.get_i64(2);
    if (!days) return std::unexpected(days.error());
    if (*days < 0 || *days > 255) {
        return std::unexpected(
            StoreError::library(fmt::format("days value {} does not fit in 8 bits", *days)));
    }
    out.days = static_cast<std::uint8_t>(*days);
    auto text = row.get_text(3);
    if (!text) return std::unexpected(text.error());
    auto blocks = read_blocks(*text);
    if (!blocks) return std::unexpected(blocks.error());
    out.blocks = std::move(*blocks);
    return out;
}

Result<std::vector<plan::Routine>> query_routines(Connection& db) {
    auto statement = db.prepare(kSelectRoutines);
    if (!statement) return std::unexpected(statement.error());
    std::vector<plan::Routine> out;
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return out;
        auto routine = read_routine_row(*statement);
        if (!routine) return std::unexpected(routine.error());
        out.push_back(std::move(*routine));
    }
}

}  // namespace store
