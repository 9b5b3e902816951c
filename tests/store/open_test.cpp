// Opening the database file: schema, migrations, validation of stored data,
// start-up reconciliation and the mapping of failures to problems.
#include "store/open.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include "store/activity_events.h"
#include "store/schema.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace {

using domain::StateProblem;
using support::query_int;
using support::TempDir;

std::vector<std::string> columns_of(store::Connection& db, const std::string& table) {
    auto statement = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    EXPECT_TRUE(statement);
    (void)statement->bind_all(table);
    std::vector<std::string> names;
    while (*statement->step()) names.push_back(*statement->get_text(0));
    return names;
}

std::filesystem::path db_file(const TempDir& dir) { return dir / "data" / "agent.sqlite3"; }

// A file database brought to the given schema version the way an older agent
// left it, with one stopped time entry in it.
void build_database_at_version(const std::filesystem::path& file, unsigned version) {
    std::filesystem::create_directories(file.parent_path());
    auto db = support::raw_connection(file);
    ASSERT_TRUE(db.execute_batch("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"));
    ASSERT_TRUE(db.execute_batch(std::string(store::kBaseSchema)));
    for (unsigned n = 1; n <= version; ++n) {
        ASSERT_TRUE(db.execute_batch("BEGIN; " + std::string(store::kMigrations[n - 1]) +
                                     " PRAGMA user_version = " + std::to_string(n) + "; COMMIT;"));
    }
    // The columns of the base schema only, which every version has.
    ASSERT_TRUE(db.execute(
        "INSERT INTO enrollment (id, server_url, device_id, organization_name, member_name, "
        "public_key, capture_template, idle_minutes) VALUES (1, ?1, ?2, 'Org', 'Ada', "
        "zeroblob(32), 'every_5_min', 5)",
        support::kServerUrl, support::kDeviceId));
    ASSERT_TRUE(
        db.execute("INSERT INTO time_entries (id, started_at, ended_at, is_running, note) "
                   "VALUES ('0b7e2c1a-1111-4222-8333-444455556666', 1000, 2000, 0, 'kept')"));
}

const std::map<std::string, std::vector<std::string>> kSchema{
    {"enrollment",
     {"id", "server_url", "device_id", "organization_name", "member_name", "public_key",
      "capture_template", "idle_minutes", "track_app_usage"}},
    {"time_entries",
     {"id", "started_at", "ended_at", "is_running", "note", "revision", "synced_revision",
      "rejected_reason", "rejection_reported", "app_usage"}},
    {"screenshot_outbox",
     {"id", "time_entry_id", "captured_at", "screen_count", "image", "thumbnail", "rejected_reason",
      "send_after", "awaited_revision"}},
    {"server_totals",
     {"id", "week_start", "month_start", "week_seconds", "month_seconds", "as_of", "day_seconds"}},
    {"preferences", {"id", "totals_period"}},
    {"notices", {"name", "state"}},
    {"day_plans",
     {"day", "offset_minutes", "blocks", "revision", "synced_revision", "routine_id", "edited"}},
    {"breaks",
     {"id", "kind", "started_at", "ends_at", "ended_at", "revision", "synced_revision",
      "announced"}},
    {"routines", {"id", "name", "days", "blocks", "exchange"}},
    {"sent_screenshots",
     {"id", "time_entry_id", "captured_at", "interval_start", "removal", "seconds_removed",
      "removed_at"}},
    {"pending_discards",
     {"id", "screenshot_id", "entry_id", "continuation_id", "original", "body"}},
    {"activity_events", {"id", "at", "code", "idle_minutes"}},
    {"auto_stop", {"id", "reason", "at", "idle_minutes"}},
    {"break_tick", {"id", "at"}},
    {"unfinished_deletions",
     {"screenshot_id", "continuation_id", "seconds_removed", "deletions_left_today"}},
};

TEST(OpenStore, NewFolderGetsTheWholeSchemaInWalModeWithForeignKeys) {
    TempDir dir;
    auto db = store::open_store(dir / "data" / "nested");
    ASSERT_TRUE(db);
    EXPECT_EQ(query_int(*db, "PRAGMA user_version"), store::kSchemaVersion);
    EXPECT_EQ(support::query_text(*db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_int(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"),
              static_cast<std::int64_t>(kSchema.size()));
    for (const auto& [table, columns] : kSchema) {
        EXPECT_EQ(columns_of(*db, table), columns) << table;
    }
    EXPECT_EQ(query_int(*db,
                        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                        "name = 'activity_events_at'"),
              1);
    EXPECT_TRUE(std::filesystem::exists(dir / "data" / "nested" / "agent.sqlite3"));
}

class MigrateFromVersion : public ::testing::TestWithParam<unsigned> {};

TEST_P(MigrateFromVersion, ReachesTheCurrentVersionKeepingRows) {
    TempDir dir;
    build_database_at_version(db_file(dir), GetParam());
    auto db = store::open_store(dir / "data");
    ASSERT_TRUE(db) << domain::state_problem_name(db.error());
    EXPECT_EQ(query_int(*db, "PRAGMA user_version"), store::kSchemaVersion);
    EXPECT_EQ(support::query_text(*db, "SELECT note FROM time_entries"), "kept");
    for (const auto& [table, columns] : kSchema) EXPECT_EQ(columns_of(*db, table), columns);
}

INSTANTIATE_TEST_SUITE_P(EveryEarlierVersion, MigrateFromVersion,
                         ::testing::Range(0u, store::kSchemaVersion));

TEST(OpenStore, NewerSchemaVersionIsUsedUnchanged) {
    TempDir dir;
    build_database_at_version(db_file(dir), store::kSchemaVersion);
    {
        auto db = support::raw_connection(db_file(dir));
        ASSERT_TRUE(
            db.execute_batch("PRAGMA user_version = " + std::to_string(store::kSchemaVersion + 1)));
    }
    auto db = store::open_store(dir / "data");
    ASSERT_TRUE(db);
    EXPECT_EQ(query_int(*db, "PRAGMA user_version"), store::kSchemaVersion + 1);
}

TEST(OpenStore, FailedMigrationKeepsTheLastCompletedVersionAndIsRetried) {
    TempDir dir;
    build_database_at_version(db_file(dir), 9);
    {
        // Migration 10 adds breaks.announced; a column of that name makes it fail.
        auto db = support::raw_connection(db_file(dir));
        ASSERT_TRUE(db.execute_batch("ALTER TABLE breaks ADD COLUMN announced INTEGER"));
    }
    auto failed = store::open_store(dir / "data");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), StateProblem::DatabaseUnreadable);
    {
        auto db = support::raw_connection(db_file(dir));
        EXPECT_EQ(query_int(db, "PRAGMA user_version"), 9);
        ASSERT_TRUE(db.execute_batch("ALTER TABLE breaks DROP COLUMN announced"));
    }
    auto db = store::open_store(dir / "data");
    ASSERT_TRUE(db);
    EXPECT_EQ(query_int(*db, "PRAGMA user_version"), store::kSchemaVersion);
    EXPECT_EQ(columns_of(*db, "breaks").back(), "announced");
}

TEST(OpenStore, DamagedFilesAreUnreadableAndLeftUntouched) {
    struct Case {
        const char* name;
        bool truncate_real_database;
    };
    for (const Case c : {Case{"garbage bytes", false}, Case{"truncated database", true}}) {
        TempDir dir;
        const auto file = db_file(dir);
        if (c.truncate_real_database) {
            build_database_at_version(file, 12);
            {
                auto db = support::raw_connection(file);
                ASSERT_TRUE(db.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"));
                ASSERT_TRUE(db.execute_batch("PRAGMA journal_mode = DELETE"));
            }
            std::filesystem::resize_file(file, 1000);
        } else {
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << std::string(8192, '\x5a');
        }
        std::ifstream before_stream(file, std::ios::binary);
        const std::string before((std::istreambuf_iterator<char>(before_stream)), {});

        auto db = store::open_store(dir / "data");
        ASSERT_FALSE(db) << c.name;
        EXPECT_EQ(db.error(), StateProblem::DatabaseUnreadable) << c.name;

        std::ifstream after_stream(file, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(after_stream)), {});
        EXPECT_EQ(before, after) << c.name;
    }
}

TEST(OpenStore, ValidationMapsDamagedRowsToTheirProblems) {
    struct Case {
        const char* name;
        std::function<void(store::Connection&)> plant;
        std::optional<StateProblem> problem;
    };
    const std::vector<Case> cases{
        {"enrolled, nothing else", [](auto& db) { support::insert_enrollment(db); }, std::nullopt},
        {"no enrollment and no data", [](auto&) {}, std::nullopt},
        {"key of 31 bytes", [](auto& db) { support::insert_enrollment(db, {.key_length = 31}); },
         StateProblem::EnrollmentInvalid},
        {"plain http server",
         [](auto& db) { support::insert_enrollment(db, {.server_url = "http://tracker.test"}); },
         StateProblem::ServerNotAllowed},
        {"device id not a UUID",
         [](auto& db) { support::insert_enrollment(db, {.device_id = "device-7"}); },
         StateProblem::EnrollmentInvalid},
        {"idle minutes negative",
         [](auto& db) { support::insert_enrollment(db, {.idle_minutes = -1}); },
         StateProblem::DatabaseUnreadable},
        {"entry start beyond year 9999",
         [](auto& db) {
             support::insert_enrollment(db);
             ASSERT_TRUE(db.execute(
                 "INSERT INTO time_entries (id, started_at, ended_at, is_running) VALUES "
                 "('0b7e2c1a-1111-4222-8333-444455556677', 253402300800000, 253402300800000, 0)"));
         },
         StateProblem::DatabaseUnreadable},
        {"outbox entry id not a UUID",
         [](auto& db) {
             support::insert_enrollment(db);
             ASSERT_TRUE(db.execute(
                 "INSERT INTO screenshot_outbox (id, time_entry_id, captured_at, screen_count, "
                 "image, thumbnail) VALUES ('0b7e2c1a-1111-4222-8333-444455556688', 'entry-1', "
                 "1000, 1, x'00', x'00')"));
         },
         StateProblem::DatabaseUnreadable},
        {"outbox screenshot without enrollment",
         [](auto& db) {
             ASSERT_TRUE(db.execute(
                 "INSERT INTO time_entries (id, started_at, ended_at, is_running) VALUES "
                 "('0b7e2c1a-1111-4222-8333-444455556677', 1000, 2000, 0)"));
             ASSERT_TRUE(db.execute(
                 "INSERT INTO screenshot_outbox (id, time_entry_id, captured_at, screen_count, "
                 "image, thumbnail) VALUES ('0b7e2c1a-1111-4222-8333-444455556688', "
                 "'0b7e2c1a-1111-4222-8333-444455556677', 1000, 1, x'00', x'00')"));
         },
         StateProblem::QueueWithoutOrganization},
    };
    for (const auto& c : cases) {
        TempDir dir;
        build_database_at_version(db_file(dir), 12);
        {
            auto db = support::raw_connection(db_file(dir));
            ASSERT_TRUE(db.execute_batch("DELETE FROM time_entries; DELETE FROM enrollment;"));
            c.plant(db);
        }
        auto db = store::open_store(dir / "data");
        if (c.problem) {
            ASSERT_FALSE(db) << c.name;
            EXPECT_EQ(db.error(), *c.problem) << c.name;
        } else {
            EXPECT_TRUE(db) << c.name;
        }
    }
}

TEST(OpenStore, EntriesLeftRunningCloseAtTheirLastHeartbeat) {
    TempDir dir;
    {
        auto db = store::open_store(dir / "data");
        ASSERT_TRUE(db);
        support::insert_enrollment(*db);
        ASSERT_TRUE(
            db->execute("INSERT INTO time_entries (id, started_at, ended_at, is_running, revision, "
                        "synced_revision) VALUES "
                        "('0b7e2c1a-1111-4222-8333-000000000001', ?1, ?2, 1, 4, 4), "
                        "('0b7e2c1a-1111-4222-8333-000000000002', ?1, ?3, 1, 1, 0), "
                        "('0b7e2c1a-1111-4222-8333-000000000003', ?1, ?3, 0, 7, 7)",
                        support::ms_at(9, 0), support::ms_at(10, 0), support::ms_at(10, 5)));
    }
    auto db = store::open_store(dir / "data");
    ASSERT_TRUE(db);
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM time_entries WHERE is_running = 1"), 0);
    EXPECT_EQ(query_int(*db, "SELECT revision FROM time_entries WHERE id LIKE '%1'"), 5);
    EXPECT_EQ(query_int(*db, "SELECT revision FROM time_entries WHERE id LIKE '%2'"), 2);
    EXPECT_EQ(query_int(*db, "SELECT revision FROM time_entries WHERE id LIKE '%3'"), 7);
    EXPECT_EQ(query_int(*db, "SELECT ended_at FROM time_entries WHERE id LIKE '%1'"),
              support::ms_at(10, 0));

    auto events = store::list_activity_events(*db, base::DateTime{}, base::DateTime::max());
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ(base::to_millis((*events)[0].at), support::ms_at(10, 5));
    EXPECT_EQ(base::to_millis((*events)[1].at), support::ms_at(10, 0));
    for (const auto& event : *events) {
        EXPECT_EQ(event.code, domain::ActivityCode::AppClosedRunning);
        EXPECT_FALSE(event.idle_minutes);
    }
    auto stop = store::read_auto_stop(*db);
    ASSERT_TRUE(stop && *stop);
    EXPECT_EQ((*stop)->reason, domain::AutoStopReason::Closed);
    EXPECT_EQ(base::to_millis((*stop)->at), support::ms_at(10, 5));
}

TEST(OpenStore, NothingIsWrittenWhenNoEntryWasRunning) {
    TempDir dir;
    ASSERT_TRUE(store::open_store(dir / "data"));
    auto db = store::open_store(dir / "data");
    ASSERT_TRUE(db);
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM activity_events"), 0);
    EXPECT_EQ(query_int(*db, "SELECT COUNT(*) FROM auto_stop"), 0);
}

TEST(OpenStore, FolderThatCannotBeCreatedIsUnavailable) {
    TempDir dir;
    std::ofstream(dir / "plain-file") << "x";
    auto db = store::open_store(dir / "plain-file" / "data");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), StateProblem::DatabaseUnavailable);
}

TEST(StateProblemOf, MapsEachKindOfFailure) {
    struct Case {
        domain::StoreError error;
        StateProblem problem;
    };
    using domain::StoreError;
    const std::vector<Case> cases{
        {StoreError::sqlite(SQLITE_BUSY, "busy"), StateProblem::DatabaseUnavailable},
        {StoreError::sqlite(SQLITE_IOERR_WRITE, "io"), StateProblem::DatabaseUnavailable},
        {StoreError::sqlite(SQLITE_READONLY_DBMOVED, "ro"), StateProblem::DatabaseUnavailable},
        {StoreError::sqlite(SQLITE_CANTOPEN, "open"), StateProblem::DatabaseUnavailable},
        {StoreError::sqlite(SQLITE_FULL, "full"), StateProblem::DatabaseUnavailable},
        {StoreError::sqlite(SQLITE_PERM, "perm"), StateProblem::DatabaseUnavailable},
        {StoreError::sqlite(SQLITE_LOCKED_SHAREDCACHE, "locked"),
         StateProblem::DatabaseUnavailable},
        {StoreError::sqlite(SQLITE_NOMEM, "nomem"), StateProblem::DatabaseUnavailable},
        {StoreError::sqlite(SQLITE_CORRUPT, "corrupt"), StateProblem::DatabaseUnreadable},
        {StoreError::sqlite(SQLITE_NOTADB, "notadb"), StateProblem::DatabaseUnreadable},
        {StoreError::sqlite(SQLITE_CONSTRAINT_FOREIGNKEY, "fk"), StateProblem::DatabaseUnreadable},
        {StoreError::library("Invalid column type"), StateProblem::DatabaseUnreadable},
        {StoreError::invalid_row(), StateProblem::DatabaseUnreadable},
        {StoreError::invalid_enrollment(), StateProblem::EnrollmentInvalid},
        {StoreError::server_not_allowed(), StateProblem::ServerNotAllowed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store::state_problem_of(c.error), c.problem) << c.error.debug_text();
    }
}

TEST(OpenMemoryStore, IsMigrated) {
    auto db = store::open_memory_store();
    ASSERT_TRUE(db);
    EXPECT_EQ(query_int(*db, "PRAGMA user_version"), store::kSchemaVersion);
    EXPECT_EQ(query_int(*db, "PRAGMA foreign_keys"), 1);
}

}  // namespace
