#include "store/breaks.h"

#include <algorithm>

#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kOpenBreak =
    "SELECT id, kind, started_at, ends_at, ended_at, revision FROM breaks WHERE ended_at IS NULL "
    "ORDER BY started_at DESC LIMIT 1";
constexpr std::string_view kEndBreak =
    "UPDATE breaks SET ended_at = ?2, revision = revision + 1 WHERE id = ?1 AND ended_at IS NULL";
constexpr std::string_view kInsertBreak =
    "INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, synced_revision)\n"
    "             VALUES (?1, ?2, ?3, ?4, NULL, 1, 0)";
constexpr std::string_view kExtendOpenBreak =
    "UPDATE breaks SET ends_at = ?2 WHERE id = ?1 AND ended_at IS NULL";
constexpr std::string_view kMarkAnnounced =
    "UPDATE breaks SET announced = 1 WHERE id = ?1 AND announced = 0";
constexpr std::string_view kRecordBreakTick =
    "INSERT INTO break_tick (id, at) VALUES (1, ?1) ON CONFLICT (id) DO UPDATE SET at = "
    "excluded.at";
constexpr std::string_view kReadBreakTick = "SELECT at FROM break_tick WHERE id = 1";
constexpr std::string_view kBreakSeconds =
    "SELECT started_at, ended_at FROM breaks\n"
    "             WHERE started_at < ?2 AND (ended_at > ?1 OR (ended_at IS NULL AND ?3 > ?1))";

}  // namespace

Result<domain::Break> read_break_row(const Statement& row) {
    RowReader read(row);
    domain::Break out;
    auto id = TRY(read.stored_uuid());
    out.id = std::move(id.canonical);
    out.stored_id = std::move(id.stored);
    out.kind = TRY(read.parsed_text(domain::break_kind_from_text));
    out.started_at = TRY(read.time());
    out.ends_at = TRY(read.time());
    out.ended_at = TRY(read.optional_time());
    out.revision = TRY(read.i64());
    return out;
}

Result<std::optional<domain::Break>> query_open_break(Connection& db) {
    return optional_row(db, kOpenBreak, read_break_row);
}

Result<void> end_break(Connection& db, std::string_view id, base::DateTime at) {
    return run_statement(db, kEndBreak, id, base::to_millis(at));
}

Result<void> insert_break(Connection& db, const domain::Break& value) {
    return run_statement(db, kInsertBreak, value.id, domain::break_kind_text(value.kind),
                         base::to_millis(value.started_at), base::to_millis(value.ends_at));
}

Result<void> extend_open_break(Connection& db, std::string_view id, base::DateTime ends_at) {
    return run_statement(db, kExtendOpenBreak, id, base::to_millis(ends_at));
}

Result<bool> mark_break_announced(Connection& db, std::string_view id) {
    return TRY(db.execute(kMarkAnnounced, id)) > 0;
}

Result<void> record_break_tick(Connection& db, base::DateTime at) {
    return run_statement(db, kRecordBreakTick, base::to_millis(at));
}

Result<std::optional<base::DateTime>> read_break_tick(Connection& db) {
    return optional_row(db, kReadBreakTick,
                        [](const Statement& row) { return RowReader(row).time(); });
}

Result<std::int64_t> break_seconds_between(Connection& db, base::DateTime from, base::DateTime to,
                                           base::DateTime now) {
    const std::int64_t from_ms = base::to_millis(from);
    const std::int64_t to_ms = base::to_millis(to);
    const std::int64_t now_ms = base::to_millis(now);
    auto statement = TRY(db.prepare(kBreakSeconds));
    TRY(statement.bind_all(from_ms, to_ms, now_ms));
    std::int64_t sum = 0;
    while (TRY(statement.step())) {
        RowReader read(statement);
        const std::int64_t started = TRY(read.i64());
        const std::optional<std::int64_t> ended = TRY(read.optional_i64());
        const std::int64_t start = std::max(started, from_ms);
        const std::int64_t end = std::min(ended.value_or(now_ms), to_ms);
        // Whole seconds only: a break shorter than a second adds nothing.
        const std::int64_t seconds = (end - start) / 1000;
        if (seconds >= 1) sum += seconds;
    }
    return sum;
}

}  // namespace store
