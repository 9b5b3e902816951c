#include "store/activity_events.h"

#include <string>

namespace store {

namespace {

constexpr std::string_view kInsertEvent =
    "INSERT INTO activity_events (at, code, idle_minutes) VALUES (?1, ?2, ?3)";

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
Result<ActivityEvent> read_event(const Statement& row) {
    auto at = row.get_i64(0);
    if (!at) return std::unexpected(at.error());
    auto code = row.get_text(1);
    if (!code) return std::unexpected(code.error());
    auto idle_minutes = row.get_optional_u32(2);
    if (!idle_minutes) return std::unexpected(idle_minutes.error());

    const auto time = base::datetime_from_millis(*at);
    if (!time) return std::unexpected(StoreError::invalid_row());
    const auto activity = activity_code_from_text(*code);
    if (!activity) return std::unexpected(StoreError::invalid_row());
    return ActivityEvent{*time, *activity, *idle_minutes};
}

}  // namespace

Result<void> insert_activity_event(Connection& db, const ActivityEvent& event) {
    auto inserted = db.execute(kInsertEvent, base::to_millis(event.at),
                               activity_code_text(event.code), event.idle_minutes);
    if (!inserted) return std::unexpected(inserted.error());
    return {};
}

Result<std::vector<ActivityEvent>> list_activity_events(Connection& db, base::DateTime start,
                                                        base::DateTime end) {
    auto statement = db.prepare(kListEvents);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(base::to_millis(start), base::to_millis(end)); !bound) {
        return std::unexpected(bound.error());
    }
    std::vector<ActivityEvent> events;
    for (;;) {
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return events;
        auto event = read_event(*statement);
        if (!event) return std::unexpected(event.error());
        events.push_back(*event);
    }
}

Result<std::optional<ActivityCode>> latest_activity_code(
    Connection& db, std::initializer_list<ActivityCode> codes) {
    // The placeholder list depends only on how many codes there are; the
    // codes themselves are bound.
    std::string sql(kLatestCodeHead);
    for (std::size_t i = 0; i < codes.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += kLatestCodeTail;

    auto statement = db.prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    int index = 0;
    for (const ActivityCode code : codes) statement->bind(++index, activity_code_text(code));
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<ActivityCode>{};
    auto text = statement->get_text(0);
    if (!text) return std::unexpected(text.error());
    const auto code = activity_code_from_text(*text);
    if (!code) return std::unexpected(StoreError::invalid_row());
    return std::optional<ActivityCode>(*code);
}

Result<int> delete_activity_events_before(Connection& db, base::DateTime moment) {
    return db.execute(kDeleteBefore, base::to_millis(moment));
}

Result<void> record_auto_stop(Connection& db, const AutoStop& stop) {
    auto transaction = Transaction::begin(db);
    if (!transaction) return std::unexpected(transaction.error());
    const ActivityEvent event{stop.at, activity_code_of(stop.reason), stop.idle_minutes};
    // Returning early drops the transaction, which rolls the event back.
    if (auto inserted = insert_activity_event(db, event); !inserted) return inserted;
    if (auto stored = upsert_auto_stop(db, stop); !stored) return stored;
    return transaction->commit();
}

Result<void> upsert_auto_stop(Connection& db, const AutoStop& stop) {
    auto stored = db.execute(kUpsertAutoStop, auto_stop_reason_text(stop.reason),
                             base::to_millis(stop.at), stop.idle_minutes);
    if (!stored) return std::unexpected(stored.error());
    return {};
}

Result<void> clear_auto_stop(Connection& db) {
    auto cleared = db.execute(kClearAutoStop);
    if (!cleared) return std::unexpected(cleared.error());
    return {};
}

Result<std::optional<AutoStop>> read_auto_stop(Connection& db) {
    auto statement = db.prepare(kReadAutoStop);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<AutoStop>{};
    auto reason_text = statement->get_text(0);
    if (!reason_text) return std::unexpected(reason_text.error());
    auto at = statement->get_i64(1);
    if (!at) return std::unexpected(at.error());
    auto idle_minutes = statement->get_optional_u32(2);
    if (!idle_minutes) return std::unexpected(idle_minutes.error());

    const auto reason = auto_stop_reason_from_text(*reason_text);
    if (!reason) return std::unexpected(StoreError::invalid_row());
    const auto time = base::datetime_from_millis(*at);
    if (!time) return std::unexpected(StoreError::invalid_row());
    return std::optional<AutoStop>(AutoStop{*reason, *time, *idle_minutes});
}

}  // namespace store
