#include "store/activity_events.h"

#include <string>

#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kInsertEvent =
    "INSERT INTO activity_events (at, code, idle_minutes) VALUES (?1, ?2, ?3)";

constexpr std::string_view kLatestEventAt =
    "SELECT at FROM activity_events WHERE code = ?1 AND at >= ?2 ORDER BY at DESC LIMIT 1";

constexpr std::string_view kListEvents =
    "SELECT at, code, idle_minutes FROM activity_events\n"
    "             WHERE at >= ?1 AND at < ?2 ORDER BY at DESC, id DESC";

constexpr std::string_view kLatestCodeHead = "SELECT code FROM activity_events WHERE code IN (";
constexpr std::string_view kLatestCodeTail =
    ")\n"
    "                     ORDER BY at DESC, id DESC LIMIT 1";

constexpr std::string_view kDeleteBefore = "DELETE FROM activity_events WHERE at < ?1";

constexpr std::string_view kUpsertAutoStop =
    "INSERT INTO auto_stop (id, reason, at, idle_minutes) VALUES (1, ?1, ?2, ?3)\n"
    "             ON CONFLICT (id) DO UPDATE SET reason = excluded.reason, at = excluded.at,\n"
    "                 idle_minutes = excluded.idle_minutes";

constexpr std::string_view kClearAutoStop = "DELETE FROM auto_stop";
constexpr std::string_view kReadAutoStop =
    "SELECT reason, at, idle_minutes FROM auto_stop WHERE id = 1";

// Columns at, code, idle_minutes: all three are read first, then decoded.
Result<domain::ActivityEvent> read_event(const Statement& row) {
    RowReader read(row);
    const std::int64_t at = TRY(read.i64());
    const std::string code = TRY(read.text());
    const std::optional<std::uint32_t> idle_minutes = TRY(read.optional_u32());

    const base::DateTime time = TRY(stored_time(at));
    const auto activity = domain::activity_code_from_text(code);
    if (!activity) return std::unexpected(domain::StoreError::invalid_row());
    return domain::ActivityEvent{time, *activity, idle_minutes};
}

Result<domain::ActivityCode> read_code(const Statement& row) {
    return RowReader(row).parsed_text(domain::activity_code_from_text);
}

// Columns reason, at, idle_minutes: all three are read first, then decoded.
Result<domain::AutoStop> read_stop(const Statement& row) {
    RowReader read(row);
    const std::string reason_text = TRY(read.text());
    const std::int64_t at = TRY(read.i64());
    const std::optional<std::uint32_t> idle_minutes = TRY(read.optional_u32());

    const auto reason = domain::auto_stop_reason_from_text(reason_text);
    if (!reason) return std::unexpected(domain::StoreError::invalid_row());
    return domain::AutoStop{*reason, TRY(stored_time(at)), idle_minutes};
}

}  // namespace

Result<void> insert_activity_event(Connection& db, const domain::ActivityEvent& event) {
    return run_statement(db, kInsertEvent, base::to_millis(event.at),
                         domain::activity_code_text(event.code), event.idle_minutes);
}

Result<std::optional<base::DateTime>> latest_event_at(Connection& db, domain::ActivityCode code,
                                                      base::DateTime since) {
    return optional_row(
        db, kLatestEventAt, [](const Statement& row) { return RowReader(row).time(); },
        domain::activity_code_text(code), base::to_millis(since));
}

Result<std::vector<domain::ActivityEvent>> list_activity_events(Connection& db,
                                                                base::DateTime start,
                                                                base::DateTime end) {
    return list_rows(db, kListEvents, read_event, base::to_millis(start), base::to_millis(end));
}

Result<std::optional<domain::ActivityCode>> latest_activity_code(
    Connection& db, std::initializer_list<domain::ActivityCode> codes) {
    // The placeholder list depends only on how many codes there are; the
    // codes themselves are bound.
    std::string sql(kLatestCodeHead);
    for (std::size_t i = 0; i < codes.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += kLatestCodeTail;

    auto statement = TRY(db.prepare(sql));
    int index = 0;
    for (const domain::ActivityCode code : codes)
        statement.bind(++index, domain::activity_code_text(code));
    if (!TRY(statement.step())) return std::optional<domain::ActivityCode>{};
    return std::optional<domain::ActivityCode>(TRY(read_code(statement)));
}

Result<int> delete_activity_events_before(Connection& db, base::DateTime moment) {
    return db.execute(kDeleteBefore, base::to_millis(moment));
}

Result<void> record_auto_stop(Connection& db, const domain::AutoStop& stop) {
    auto transaction = TRY(Transaction::begin(db));
    const domain::ActivityEvent event{stop.at, domain::activity_code_of(stop.reason),
                                      stop.idle_minutes};
    // Returning early drops the transaction, which rolls the event back.
    TRY(insert_activity_event(db, event));
    TRY(upsert_auto_stop(db, stop));
    return transaction.commit();
}

Result<void> upsert_auto_stop(Connection& db, const domain::AutoStop& stop) {
    return run_statement(db, kUpsertAutoStop, domain::auto_stop_reason_text(stop.reason),
                         base::to_millis(stop.at), stop.idle_minutes);
}

Result<void> clear_auto_stop(Connection& db) { return run_statement(db, kClearAutoStop); }

Result<std::optional<domain::AutoStop>> read_auto_stop(Connection& db) {
    return optional_row(db, kReadAutoStop, read_stop);
}

}  // namespace store
