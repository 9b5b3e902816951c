#include "store/unfinished_deletions.h"

#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kRecordUnfinished =
    "INSERT OR REPLACE INTO unfinished_deletions\n"
    "    (screenshot_id, continuation_id, seconds_removed, deletions_left_today)\n"
    "    VALUES (?1, ?2, ?3, ?4)";

constexpr std::string_view kReadUnfinished =
    "SELECT continuation_id, seconds_removed, deletions_left_today\n"
    "FROM unfinished_deletions WHERE screenshot_id = ?1";

constexpr std::string_view kForgetUnfinished =
    "DELETE FROM unfinished_deletions WHERE screenshot_id = ?1";

constexpr std::string_view kForgetSettled =
    "DELETE FROM unfinished_deletions WHERE screenshot_id NOT IN\n"
    "    (SELECT id FROM sent_screenshots WHERE removal IS NULL)";

Result<domain::UnfinishedDeletion> row_to_unfinished_deletion(const Statement& row) {
    RowReader read(row);
    domain::UnfinishedDeletion deletion;
    deletion.server.continuation_id = TRY(read.uuid());
    deletion.server.seconds_removed = TRY(read.i64());
    deletion.deletions_left_today = TRY(read.u32());
    return deletion;
}

}  // namespace

Result<void> record_unfinished_deletion(Connection& db, std::string_view id,
                                        const domain::UnfinishedDeletion& deletion) {
    return run_statement(db, kRecordUnfinished, id, deletion.server.continuation_id,
                         deletion.server.seconds_removed,
                         static_cast<std::int64_t>(deletion.deletions_left_today));
}

Result<std::optional<domain::UnfinishedDeletion>> read_unfinished_deletion(Connection& db,
                                                                           std::string_view id) {
    return optional_row(db, kReadUnfinished, row_to_unfinished_deletion, id);
}

Result<void> forget_settled_deletions(Connection& db) { return run_statement(db, kForgetSettled); }

Result<void> finish_unfinished_deletion(Connection& db, std::string_view id,
                                        const domain::UnfinishedDeletion& deletion,
                                        std::int64_t removed_millis) {
    auto transaction = TRY(Transaction::begin_write(db));
    TRY(remove_sent_screenshot(db, id, deletion.server, removed_millis));
    TRY(run_statement(db, kForgetUnfinished, id));
    return transaction.commit();
}

}  // namespace store
