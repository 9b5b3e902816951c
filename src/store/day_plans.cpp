#include "store/day_plans.h"

#include <fmt/format.h>

#include <limits>

#include "base/uuid.h"
#include "store/row_reader.h"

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

// The last column names a row that cannot be read.
constexpr std::string_view kUnsyncedDayPlans =
    "SELECT day, offset_minutes, blocks, revision, rowid FROM day_plans\n"
    "             WHERE synced_revision < revision ORDER BY day";
constexpr std::string_view kDayPlansBetween =
    "SELECT day, offset_minutes, blocks, revision FROM day_plans\n"
    "             WHERE day BETWEEN ?1 AND ?2 ORDER BY day";

constexpr std::string_view kAcknowledgeDayPlan =
    "UPDATE day_plans SET synced_revision = ?2 WHERE day = ?1 AND synced_revision < ?2";

constexpr std::string_view kSelectRoutines =
    "SELECT id, name, days, blocks FROM routines ORDER BY name";

Result<plan::Blocks> stored_blocks(RowReader& read) { return read_blocks(TRY(read.text())); }

}  // namespace

Result<plan::Blocks> read_blocks(std::string_view text) {
    auto blocks = plan::blocks_from_json(text);
    if (!blocks) return std::unexpected(domain::StoreError::invalid_row());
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
            if (!id) return std::unexpected(domain::StoreError::invalid_row());
            routine_id = std::move(*id);
            break;
        }
        case Kind::Edited:
            edited = 1;
            break;
        case Kind::Keep:
            keep = 1;
            break;
    }
    return run_statement(db, kUpsertDayPlan, plan::day_text(day),
                         static_cast<std::int64_t>(offset.count()), plan::blocks_to_json(blocks),
                         routine_id, edited, keep);
}

Result<std::optional<plan::DayPlan>> query_day_plan(Connection& db,
                                                    std::chrono::year_month_day day) {
    return optional_row(
        db, kSelectDayPlan,
        [](const Statement& row) -> Result<plan::DayPlan> {
            RowReader read(row);
            plan::DayPlan out;
            out.blocks = TRY(stored_blocks(read));
            out.routine_id = TRY(read.optional_uuid());
            out.edited = TRY(read.i64()) != 0;
            return out;
        },
        plan::day_text(day));
}

Result<plan::StoredDayPlan> read_day_plan_row(const Statement& row) {
    RowReader read(row);
    plan::StoredDayPlan out;
    out.day = TRY(read.parsed_text(plan::parse_day));
    const std::int64_t offset = TRY(read.i64());
    if (offset < std::numeric_limits<std::int32_t>::min() ||
        offset > std::numeric_limits<std::int32_t>::max()) {
        return std::unexpected(domain::StoreError::invalid_row());
    }
    const auto valid_offset = plan::offset_from_minutes(static_cast<std::int32_t>(offset));
    if (!valid_offset) return std::unexpected(domain::StoreError::invalid_row());
    out.offset = *valid_offset;
    out.blocks = TRY(stored_blocks(read));
    out.revision = TRY(read.i64());
    return out;
}

Result<std::vector<plan::StoredDayPlan>> unsynced_day_plans(Connection& db) {
    return list_rows(db, kUnsyncedDayPlans, read_day_plan_row);
}

Result<Listing<plan::StoredDayPlan>> day_plans_to_upload(Connection& db) {
    return list_rows_tolerant(db, kUnsyncedDayPlans, read_day_plan_row);
}

Result<void> acknowledge_day_plan(Connection& db, std::chrono::year_month_day day,
                                  std::int64_t revision) {
    return run_statement(db, kAcknowledgeDayPlan, plan::day_text(day), revision);
}

Result<std::vector<plan::StoredDayPlan>> day_plans_between(Connection& db,
                                                           std::chrono::year_month_day first,
                                                           std::chrono::year_month_day last) {
    return list_rows(db, kDayPlansBetween, read_day_plan_row, plan::day_text(first),
                     plan::day_text(last));
}

Result<plan::Routine> read_routine_row(const Statement& row) {
    RowReader read(row);
    plan::Routine out;
    out.id = TRY(read.uuid());
    out.name = TRY(read.text());
    const std::int64_t days = TRY(read.i64());
    if (days < 0 || days > 255) {
        return std::unexpected(
            domain::StoreError::library(fmt::format("days value {} does not fit in 8 bits", days)));
    }
    out.days = static_cast<std::uint8_t>(days);
    out.blocks = TRY(stored_blocks(read));
    return out;
}

Result<std::vector<plan::Routine>> query_routines(Connection& db) {
    return list_rows(db, kSelectRoutines, read_routine_row);
}

}  // namespace store
