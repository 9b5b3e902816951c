#include "store/open.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "store/activity_events.h"
#include "store/enrollment.h"
#include "store/outbox.h"
#include "store/row_reader.h"
#include "store/schema.h"
#include "store/time_entries.h"

namespace store {

namespace {

Result<std::uint32_t> read_user_version(Connection& db) {
    auto statement = TRY(db.prepare("PRAGMA user_version"));
    if (!TRY(statement.step())) {
        return std::unexpected(domain::StoreError::library("PRAGMA user_version returned no row"));
    }
    return statement.get_u32(0);
}

// Closes every entry left running at the end its last heartbeat wrote, with
// its revision raised so that the closed form is uploaded.
Result<void> reconcile_running_entries(Connection& db) {
    auto transaction = TRY(Transaction::begin(db));

    const std::vector<std::int64_t> millis = TRY(list_rows(
        db,
        "UPDATE time_entries SET is_running = 0, revision = revision + 1 WHERE is_running = 1\n"
        "             RETURNING ended_at",
        [](const Statement& row) { return RowReader(row).i64(); }));
    std::vector<base::DateTime> ends;
    for (const std::int64_t ms : millis) ends.push_back(TRY(stored_time(ms)));

    for (const base::DateTime end : ends) {
        TRY(insert_activity_event(
            db, domain::ActivityEvent{end, domain::ActivityCode::AppClosedRunning, std::nullopt}));
    }
    if (!ends.empty()) {
        const base::DateTime latest = *std::max_element(ends.begin(), ends.end());
        TRY(upsert_auto_stop(
            db, domain::AutoStop{domain::AutoStopReason::Closed, latest, std::nullopt}));
    }
    return transaction.commit();
}

// Every stored row the agent will read must decode; a damaged one is found
// here, before anything works on it.
Result<void> validate_stored_data(Connection& db) {
    TRY(read_enrollment(db));
    TRY(select_all_entries(db));
    return validate_outbox(db);
}

}  // namespace

domain::StateProblem state_problem_of(const domain::StoreError& error) {
    switch (error.kind()) {
        case domain::StoreError::Kind::Database: {
            switch (error.sqlite_code() & 0xff) {
                case SQLITE_PERM:
                case SQLITE_BUSY:
                case SQLITE_LOCKED:
                case SQLITE_NOMEM:
                case SQLITE_READONLY:
                case SQLITE_IOERR:
                case SQLITE_FULL:
                case SQLITE_CANTOPEN:
                    return domain::StateProblem::DatabaseUnavailable;
                default:
                    return domain::StateProblem::DatabaseUnreadable;
            }
        }
        case domain::StoreError::Kind::InvalidRow:
            return domain::StateProblem::DatabaseUnreadable;
        case domain::StoreError::Kind::InvalidEnrollment:
            return domain::StateProblem::EnrollmentInvalid;
        case domain::StoreError::Kind::ServerNotAllowed:
            return domain::StateProblem::ServerNotAllowed;
    }
    return domain::StateProblem::DatabaseUnreadable;
}

Result<Connection> migrate_store(Connection connection) {
    TRY(connection.execute_batch("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"));
    TRY(connection.execute_batch(std::string(kBaseSchema)));
    const std::uint32_t version = TRY(read_user_version(connection));
    for (unsigned n = 1; n <= kSchemaVersion; ++n) {
        if (n <= version) continue;
        const std::string batch =
            fmt::format("BEGIN; {} PRAGMA user_version = {}; COMMIT;", kMigrations[n - 1], n);
        // On failure the connection is closed when it goes out of scope, which
        // rolls back the migration in progress.
        TRY(connection.execute_batch(batch));
    }
    TRY(connection.execute_batch(std::string(kIndexes)));
    return connection;
}

Result<Connection> open_memory_store() { return migrate_store(TRY(Connection::open(":memory:"))); }

std::expected<Connection, domain::StateProblem> open_store(const std::filesystem::path& data_dir) {
    const auto fail = [](const domain::StoreError& error) {
        return std::unexpected(state_problem_of(error));
    };
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) return std::unexpected(domain::StateProblem::DatabaseUnavailable);

    auto opened = Connection::open((data_dir / kDatabaseFileName).string());
    if (!opened) return fail(opened.error());
    auto db = migrate_store(std::move(*opened));
    if (!db) return fail(db.error());

    if (auto valid = validate_stored_data(*db); !valid) return fail(valid.error());

    auto enrollment = read_enrollment(*db);
    if (!enrollment) return fail(enrollment.error());
    if (!*enrollment) {
        auto has_data = has_local_data(*db);
        if (!has_data) return fail(has_data.error());
        if (*has_data) return std::unexpected(domain::StateProblem::QueueWithoutOrganization);
    }

    if (auto reconciled = reconcile_running_entries(*db); !reconciled) {
        return fail(reconciled.error());
    }
    return std::move(*db);
}

}  // namespace store
