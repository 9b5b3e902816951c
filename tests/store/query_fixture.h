#pragma once
// A fresh agent store in a temp folder for each query test, and helpers that
// plant rows the way earlier agents, the synchronisation round or damage left
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/time.h"
#include "domain/state_problem.h"
#include "domain/store_error.h"
#include "store/connection.h"
#include "store/open.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace domain {

// Lets test failures name the kind of a store error instead of its bytes.
inline void PrintTo(StoreError::Kind kind, std::ostream* out) {
    switch (kind) {
        case StoreError::Kind::Database:
            *out << "Database";
            return;
        case StoreError::Kind::InvalidRow:
            *out << "InvalidRow";
            return;
        case StoreError::Kind::InvalidEnrollment:
            *out << "InvalidEnrollment";
            return;
        case StoreError::Kind::ServerNotAllowed:
            *out << "ServerNotAllowed";
            return;
    }
    *out << static_cast<int>(kind);
}

}  // namespace domain

namespace store_test {

inline constexpr const char* kEntryA = "0b7e2c1a-1111-4222-8333-444455556666";
inline constexpr const char* kEntryB = "1c8f3d2b-2222-4333-9444-555566667777";
inline constexpr const char* kEntryC = "2d904e3c-3333-4444-a555-666677778888";
inline constexpr const char* kEntryD = "3ea15f4d-4444-4555-b666-777788889999";
inline constexpr const char* kShot1 = "9a1b2c3d-aaaa-4bbb-8ccc-ddddeeeeffff";
inline constexpr const char* kShot2 = "8b2c3d4e-bbbb-4ccc-9ddd-eeeeffff0000";

// The first and last stored millisecond values that are representable
// moments (years -9999 and 9999), and the values just beyond them.
inline constexpr std::int64_t kFirstMs = -377'705'116'800'000;
inline constexpr std::int64_t kLastMs = 253'402'300'799'999;
inline constexpr std::int64_t kBeforeFirstMs = kFirstMs - 1;
inline constexpr std::int64_t kAfterLastMs = kLastMs + 1;

inline base::DateTime at_ms(std::int64_t ms) {
    return base::DateTime{std::chrono::milliseconds{ms}};
}

// The kind of a failed result; none (so that the expectation fails) on
// success.
template <class T>
std::optional<domain::StoreError::Kind> kind_of(const store::Result<T>& result) {
    if (result) return std::nullopt;
    return result.error().kind();
}

// The value of a successful result; a failure throws, which fails the test
// with the error's diagnostic form.
template <class T>
T ok(store::Result<T> result) {
    if (!result) throw std::runtime_error(result.error().debug_text());
    return std::move(*result);
}

struct EntryRow {
    std::string id = kEntryA;
    std::int64_t started_at = support::ms_at(9, 0);
    std::int64_t ended_at = support::ms_at(10, 0);
    bool running = false;
    std::optional<std::string> note{};
    std::int64_t revision = 1;
    std::int64_t synced_revision = 0;
    std::optional<std::string> rejected_reason{};
    std::optional<std::vector<std::uint8_t>> app_usage{};
};

inline void plant_entry(store::Connection& db, const EntryRow& row) {
    auto done = db.execute(
        "INSERT INTO time_entries (id, started_at, ended_at, is_running, note, revision, "
        "synced_revision, rejected_reason, app_usage) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        row.id, row.started_at, row.ended_at, static_cast<std::int64_t>(row.running), row.note,
        row.revision, row.synced_revision, row.rejected_reason, row.app_usage);
    if (!done) throw std::runtime_error(done.error().debug_text());
}

struct ShotRow {
    std::string id = kShot1;
    std::string time_entry_id = kEntryA;
    std::int64_t captured_at = support::ms_at(9, 30);
    std::optional<std::string> rejected_reason{};
};

inline void plant_shot(store::Connection& db, const ShotRow& row) {
    auto done = db.execute(
        "INSERT INTO screenshot_outbox (id, time_entry_id, captured_at, screen_count, image, "
        "thumbnail, rejected_reason) VALUES (?1, ?2, ?3, 1, x'01', x'02', ?4)",
        row.id, row.time_entry_id, row.captured_at, row.rejected_reason);
    if (!done) throw std::runtime_error(done.error().debug_text());
}

// Runs a statement of the test itself.
inline void run(store::Connection& db, const std::string& sql) {
    if (auto done = db.execute_batch(sql); !done) {
        throw std::runtime_error(done.error().debug_text());
    }
}

// Every test gets its own agent.sqlite3, opened the way the agent opens it.
class StoreTest : public ::testing::Test {
  protected:
    StoreTest() : db_(open_file_store(dir_)) {}

    static store::Connection open_file_store(const support::TempDir& dir) {
        auto db = store::open_store(dir.path());
        if (!db) throw std::runtime_error(std::string(domain::state_problem_name(db.error())));
        return std::move(*db);
    }

    // Turns foreign keys off on the test's connection, to plant rows that the
    // agent itself could never write.
    void without_foreign_keys() { run(db_, "PRAGMA foreign_keys = OFF"); }

    support::TempDir dir_;
    store::Connection db_;
};

}  // namespace store_test
