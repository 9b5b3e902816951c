#include "store/server_totals.h"

namespace store {

namespace {

constexpr std::string_view kSelectTotals =
    "SELECT week_start, month_start, week_seconds, month_seconds, as_of, day_seconds\n"
    "                 FROM server_totals WHERE id = 1";

Result<base::DateTime> stored_time(const Statement& row, int column) {
    auto ms = row.get_i64(column);
    if (!ms) return std::unexpected(ms.error());
    const auto time = base::datetime_from_millis(*ms);
    if (!time) return std::unexpected(StoreError::invalid_row());
    return *time;
}

}  // namespace

Result<std::optional<ServerTotals>> read_server_totals(Connection& db) {
    auto statement = db.prepare(kSelectTotals);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<ServerTotals>{};

    ServerTotals totals;
    auto week_start = stored_time(*statement, 0);
    if (!week_start) return std::unexpected(week_start.error());
    totals.week_start = *week_start;
    auto month_start = stored_time(*statement, 1);
    if (!month_start) return std::unexpected(month_start.error());
    totals.month_start = *month_start;
    auto week_seconds = statement->get_i64(2);
    if (!week_seconds) return std::unexpected(week_seconds.error());
    totals.week_seconds = *week_seconds;
    auto month_seconds = statement->get_i64(3);
    if (!month_seconds) return std::unexpected(month_seconds.error());
    totals.month_seconds = *month_seconds;
    auto as_of = stored_time(*statement, 4);
    if (!as_of) return std::unexpected(as_of.error());
    totals.as_of = *as_of;
    auto day_seconds = statement->get_optional_i64(5);
    if (!day_seconds) return std::unexpected(day_seconds.error());
    totals.day_seconds = *day_seconds;
    return std::optional<ServerTotals>(totals);
}

}  // namespace store
