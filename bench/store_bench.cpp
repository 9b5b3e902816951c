// The store's hot statements through our layer, each beside the same
// statement run bare through the SQLite C API on the same connection.
//
// Sizes: 100 and 100,000 time entries, with ten activity events per entry
// (1,000,000 at the large size).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/clock.h"
#include "base/random.h"
#include "base/uuid.h"
#include "engine/engine.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/open.h"
#include "store/time_entries.h"

namespace {

namespace fs = std::filesystem;

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// A bare statement: prepared, bound, stepped and finalised on every call,
// as our layer does.
void run_bare(sqlite3* db, const char* sql, auto&& bind) {
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db);
    bind(stmt);
    check(sqlite3_step(stmt), db);
    sqlite3_finalize(stmt);
}

struct NoHooks final : engine::TimerHooks {
    void wake_sync() override {}
    void emit_status_changed() override {}
    void spawn_timer_followup() override {}
    void log_activity_not_saved() override {}
    bool request_exit(int) override { return true; }
    void exit_now(int) override {}
};

// One populated store per size, built once and shared by the benchmarks.
class Store {
public:
    explicit Store(long entries) : dir_(fs::temp_directory_path() / ("halyx-bench-" + std::to_string(entries))) {
        fs::remove_all(dir_);
        base::init_sodium();
        auto db = store::open_store(dir_);
        if (!db) throw std::runtime_error("open_store failed");
        populate(*db, entries);
        engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
    }
    ~Store() { fs::remove_all(dir_); }

    std::shared_ptr<engine::Engine> engine;

private:
    static void populate(store::Connection& db, long entries) {
        sqlite3* h = db.handle();
        check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h);
        run_bare(h,
                 "INSERT INTO enrollment (id, server_url, device_id, organization_name, "
                 "member_name, public_key, capture_template, idle_minutes, track_app_usage) "
                 "VALUES (1, 'https://tracker.example.test', "
                 "'6f1c1c4e-8f7a-4d3b-9a52-3c1f0e9d2b71', 'Org', 'Member', zeroblob(32), "
                 "'every_5_min', 5, 0)",
                 [](sqlite3_stmt*) {});
        sqlite3_stmt* entry = nullptr;
        check(sqlite3_prepare_v2(h,
                                 "INSERT INTO time_entries (id, started_at, ended_at, is_running, "
                                 "revision, synced_revision) VALUES (?1, ?2, ?3, 0, 2, 2)",
                                 -1, &entry, nullptr),
              h);
        sqlite3_stmt* event = nullptr;
        check(sqlite3_prepare_v2(h,
                                 "INSERT INTO activity_events (at, code, idle_minutes) VALUES "
                                 "(?1, 'timer_started', NULL)",
                                 -1, &event, nullptr),
              h);
        const std::int64_t base_ms = 1'700'000'000'000;
        for (long i = 0; i < entries; ++i) {
            const std::string id = base::new_uuid_v4();
            sqlite3_bind_text(entry, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(entry, 2, base_ms + i * 60'000);
            sqlite3_bind_int64(entry, 3, base_ms + i * 60'000 + 30'000);
            check(sqlite3_step(entry), h);
            sqlite3_reset(entry);
            for (int k = 0; k < 10; ++k) {
                sqlite3_bind_int64(event, 1, base_ms + i * 60'000 + k);
                check(sqlite3_step(event), h);
                sqlite3_reset(event);
            }
        }
        sqlite3_finalize(entry);
        sqlite3_finalize(event);
        check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h);
    }

    fs::path dir_;
};

Store& store_of(long entries) {
    static std::map<long, std::unique_ptr<Store>> stores;
    auto& slot = stores[entries];
    if (!slot) slot = std::make_unique<Store>(entries);
    return *slot;
}

sqlite3* handle_of(engine::Engine& e) { return (*e.store.lock())->handle(); }

base::DateTime later(base::DateTime& t) {
    t += std::chrono::milliseconds{15'000};
    return t;
}

// ---- heartbeat of the running entry

void BM_Heartbeat_Layer(benchmark::State& state) {
    auto& e = *store_of(state.range(0)).engine;
    base::SodiumRandom random;
    (void)engine::start_or_resume(e, base::SystemClock{}.now(), random);
    const auto running = **store::running_entry(**e.store.lock());
    base::DateTime t = base::SystemClock{}.now();
    for (auto _ : state) {
        if (!engine::extend_running_entry(e, running, later(t))) state.SkipWithError("heartbeat");
    }
    (void)engine::stop_timer_at(e, later(t));
}

void BM_Heartbeat_Bare(benchmark::State& state) {
    auto& e = *store_of(state.range(0)).engine;
    base::SodiumRandom random;
    (void)engine::start_or_resume(e, base::SystemClock{}.now(), random);
    const auto running = **store::running_entry(**e.store.lock());
    sqlite3* h = handle_of(e);
    base::DateTime t = base::SystemClock{}.now();
    for (auto _ : state) {
        const std::int64_t ms = base::to_millis(later(t));
        run_bare(h,
                 "UPDATE time_entries SET ended_at = ?2, revision = revision + 1\n"
                 "             WHERE id = ?1 AND is_running = 1 AND ended_at < ?2",
                 [&](sqlite3_stmt* s) {
                     sqlite3_bind_text(s, 1, running.id.c_str(), -1, SQLITE_STATIC);
                     sqlite3_bind_int64(s, 2, ms);
                 });
    }
    (void)engine::stop_timer_at(e, later(t));
}

// ---- a start followed by a pause, as the member does it

void BM_StartPause_Layer(benchmark::State& state) {
    auto& e = *store_of(state.range(0)).engine;
    base::SodiumRandom random;
    NoHooks hooks;
    base::SystemClock clock;
    for (auto _ : state) {
        if (!engine::switch_timer(e, hooks, clock, random, false) ||
            !engine::switch_timer(e, hooks, clock, random, true)) {
            state.SkipWithError("start/pause");
        }
    }
}

void BM_StartPause_Bare(benchmark::State& state) {
    auto& e = *store_of(state.range(0)).engine;
    sqlite3* h = handle_of(e);
    for (auto _ : state) {
        const std::string id = base::new_uuid_v4();
        const std::int64_t now = base::to_millis(base::SystemClock{}.now());
        run_bare(h,
                 "INSERT INTO time_entries (id, started_at, ended_at, is_running, note) VALUES "
                 "(?1, ?2, ?2, 1, ?3)",
                 [&](sqlite3_stmt* s) {
                     sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_STATIC);
                     sqlite3_bind_int64(s, 2, now);
                     sqlite3_bind_null(s, 3);
                 });
        run_bare(h, "INSERT INTO activity_events (at, code, idle_minutes) VALUES (?1, ?2, ?3)",
                 [&](sqlite3_stmt* s) {
                     sqlite3_bind_int64(s, 1, now);
                     sqlite3_bind_text(s, 2, "timer_started", -1, SQLITE_STATIC);
                     sqlite3_bind_null(s, 3);
                 });
        run_bare(h,
                 "UPDATE time_entries\n"
                 "             SET ended_at = MAX(started_at, ?2), is_running = 0, revision = "
                 "revision + 1\n"
                 "             WHERE id = ?1 AND is_running = 1",
                 [&](sqlite3_stmt* s) {
                     sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_STATIC);
                     sqlite3_bind_int64(s, 2, now + 1);
                 });
        run_bare(h, "INSERT INTO activity_events (at, code, idle_minutes) VALUES (?1, ?2, ?3)",
                 [&](sqlite3_stmt* s) {
                     sqlite3_bind_int64(s, 1, now + 1);
                     sqlite3_bind_text(s, 2, "timer_paused", -1, SQLITE_STATIC);
                     sqlite3_bind_null(s, 3);
                 });
    }
}

// ---- one activity event

void BM_ActivityEvent_Layer(benchmark::State& state) {
    auto& e = *store_of(state.range(0)).engine;
    base::DateTime t = base::SystemClock{}.now();
    for (auto _ : state) {
        if (!engine::record_activity_event(e, store::ActivityCode::AppOpened, later(t))) {
            state.SkipWithError("event");
        }
    }
}

void BM_ActivityEvent_Bare(benchmark::State& state) {
    auto& e = *store_of(state.range(0)).engine;
    sqlite3* h = handle_of(e);
    base::DateTime t = base::SystemClock{}.now();
    for (auto _ : state) {
        const std::int64_t ms = base::to_millis(later(t));
        run_bare(h, "INSERT INTO activity_events (at, code, idle_minutes) VALUES (?1, ?2, ?3)",
                 [&](sqlite3_stmt* s) {
                     sqlite3_bind_int64(s, 1, ms);
                     sqlite3_bind_text(s, 2, "app_opened", -1, SQLITE_STATIC);
                     sqlite3_bind_null(s, 3);
                 });
    }
}

#define HALYX_SIZES Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Heartbeat_Layer)->HALYX_SIZES;
BENCHMARK(BM_Heartbeat_Bare)->HALYX_SIZES;
BENCHMARK(BM_StartPause_Layer)->HALYX_SIZES;
BENCHMARK(BM_StartPause_Bare)->HALYX_SIZES;
BENCHMARK(BM_ActivityEvent_Layer)->HALYX_SIZES;
BENCHMARK(BM_ActivityEvent_Bare)->HALYX_SIZES;

}  // namespace

BENCHMARK_MAIN();
