#include "store/server_totals.h"

#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kSelectTotals =
    "SELECT week_start, month_start, week_seconds, month_seconds, as_of, day_seconds\n"
    "                 FROM server_totals WHERE id = 1";

constexpr std::string_view kWriteTotals =
    "INSERT OR REPLACE INTO server_totals\n"
    "             (id, week_start, month_start, week_seconds, month_seconds, as_of, day_seconds)\n"
    "             VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)";

Result<domain::ServerTotals> read_totals_row(const Statement& row) {
    RowReader read(row);
    domain::ServerTotals totals;
    totals.week_start = TRY(read.time());
    totals.month_start = TRY(read.time());
    totals.week_seconds = TRY(read.i64());
    totals.month_seconds = TRY(read.i64());
    totals.as_of = TRY(read.time());
    totals.day_seconds = TRY(read.optional_i64());
    return totals;
}

}  // namespace

Result<std::optional<domain::ServerTotals>> read_server_totals(Connection& db) {
    return optional_row(db, kSelectTotals, read_totals_row);
}

Result<void> write_server_totals(Connection& db, const domain::ServerTotals& totals) {
    return run_statement(db, kWriteTotals, base::to_millis(totals.week_start),
                         base::to_millis(totals.month_start), totals.week_seconds,
                         totals.month_seconds, base::to_millis(totals.as_of), totals.day_seconds);
}

}  // namespace store
