#include "store/schema.h"

namespace store {

const std::string_view kBaseSchema = R"sql(
CREATE TABLE IF NOT EXISTS enrollment (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    server_url TEXT NOT NULL,
    device_id TEXT NOT NULL,
    organization_name TEXT NOT NULL,
    member_name TEXT NOT NULL,
    public_key BLOB NOT NULL,
    capture_template TEXT NOT NULL,
    idle_minutes INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS time_entries (
    id TEXT PRIMARY KEY,
    started_at INTEGER NOT NULL,
    ended_at INTEGER NOT NULL,
    is_running INTEGER NOT NULL,
    note TEXT,
    revision INTEGER NOT NULL DEFAULT 1,
    synced_revision INTEGER NOT NULL DEFAULT 0,
    rejected_reason TEXT
);
CREATE TABLE IF NOT EXISTS screenshot_outbox (
    id TEXT PRIMARY KEY,
    time_entry_id TEXT NOT NULL REFERENCES time_entries(id),
    captured_at INTEGER NOT NULL,
    screen_count INTEGER NOT NULL,
    image BLOB NOT NULL,
    thumbnail BLOB NOT NULL,
    rejected_reason TEXT
);
-- Not a migration: the running entry is looked up on every start, pause and
-- tick, and without this those lookups scan every entry ever recorded. A
-- partial index holds at most one row and changes nothing an older agent
-- reads, so it is created on every open like the tables above.
CREATE INDEX IF NOT EXISTS time_entries_running ON time_entries (id) WHERE is_running = 1;
)sql";

// Each migration is run as "BEGIN; {statements} PRAGMA user_version = N;
// COMMIT;". Released migrations never change: a database records only the
// number it reached, so an edited text would never run on it.
// A day's questions (its entries, its breaks, the open break) would
// otherwise read every row the member ever recorded.
const std::string_view kIndexes =
    "CREATE INDEX IF NOT EXISTS time_entries_ended ON time_entries (ended_at);\n"
    "CREATE INDEX IF NOT EXISTS breaks_ended ON breaks (ended_at);";

const std::array<std::string_view, kSchemaVersion> kMigrations = {
    // 1
    "ALTER TABLE time_entries ADD COLUMN rejection_reported INTEGER NOT NULL DEFAULT 0;",
    // 2
    "ALTER TABLE enrollment ADD COLUMN track_app_usage INTEGER NOT NULL DEFAULT 0;\n"
    "ALTER TABLE time_entries ADD COLUMN app_usage BLOB;",
    // 3
    "CREATE TABLE server_totals (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "week_start INTEGER NOT NULL, month_start INTEGER NOT NULL, week_seconds INTEGER NOT NULL, "
    "month_seconds INTEGER NOT NULL, as_of INTEGER NOT NULL);\n"
    "CREATE TABLE preferences (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "totals_period TEXT NOT NULL);",
    // 4
    "CREATE TABLE notices (name TEXT PRIMARY KEY, state TEXT NOT NULL);",
    // 5
    "CREATE TABLE day_plans (day TEXT PRIMARY KEY, offset_minutes INTEGER NOT NULL, "
    "blocks TEXT NOT NULL, revision INTEGER NOT NULL, synced_revision INTEGER NOT NULL);\n"
    "CREATE TABLE breaks (id TEXT PRIMARY KEY, kind TEXT NOT NULL, started_at INTEGER NOT NULL, "
    "ends_at INTEGER NOT NULL, ended_at INTEGER, revision INTEGER NOT NULL, "
    "synced_revision INTEGER NOT NULL);\n"
    "CREATE TABLE routines (id TEXT PRIMARY KEY, name TEXT NOT NULL, days INTEGER NOT NULL, "
    "blocks TEXT NOT NULL);",
    // 6
    "CREATE TABLE sent_screenshots (id TEXT PRIMARY KEY, time_entry_id TEXT NOT NULL, "
    "captured_at INTEGER NOT NULL, interval_start INTEGER NOT NULL, removal TEXT, "
    "seconds_removed INTEGER, removed_at INTEGER);",
    // 7
    "ALTER TABLE screenshot_outbox ADD COLUMN send_after INTEGER NOT NULL DEFAULT 0;\n"
    "CREATE TABLE pending_discards (id TEXT PRIMARY KEY, screenshot_id TEXT NOT NULL, "
    "entry_id TEXT NOT NULL, continuation_id TEXT, original TEXT NOT NULL, body TEXT NOT NULL);",
    // 8
    "ALTER TABLE day_plans ADD COLUMN routine_id TEXT;\n"
    "ALTER TABLE day_plans ADD COLUMN edited INTEGER NOT NULL DEFAULT 0;",
    // 9
    "ALTER TABLE server_totals ADD COLUMN day_seconds INTEGER;",
    // 10
    "ALTER TABLE breaks ADD COLUMN announced INTEGER NOT NULL DEFAULT 0;",
    // 11
    "ALTER TABLE routines ADD COLUMN exchange TEXT;",
    // 12
    "CREATE TABLE activity_events (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, "
    "code TEXT NOT NULL, idle_minutes INTEGER);\n"
    "CREATE INDEX activity_events_at ON activity_events (at);\n"
    "CREATE TABLE auto_stop (id INTEGER PRIMARY KEY CHECK (id = 1), reason TEXT NOT NULL, "
    "at INTEGER NOT NULL, idle_minutes INTEGER);",
    // 13
    "CREATE TABLE break_tick (id INTEGER PRIMARY KEY CHECK (id = 1), at INTEGER NOT NULL);",
    // 14
    "CREATE TABLE unfinished_deletions (screenshot_id TEXT PRIMARY KEY, "
    "continuation_id TEXT NOT NULL, seconds_removed INTEGER NOT NULL, "
    "deletions_left_today INTEGER NOT NULL);",
    // 15: the acknowledged revision of its entry that a screenshot the server
    // answered "time_entry_missing" waits to see passed; NULL while it has
    // not been answered so.
    "ALTER TABLE screenshot_outbox ADD COLUMN awaited_revision INTEGER;",
};

}  // namespace store
