// The store's hot operations through our layer, each beside the same
// statements run bare through the SQLite C API on the same connection.
// Beside each time: the statements compiled (prepares), the steps run and
// the fsyncs the operation cost, per iteration.
//
// Arguments: 100 or 100,000 time entries, with ten activity events per entry
// (1,000,000 at the large size); the store on disk (0, under /var/tmp) or on
// tmpfs (1, /dev/shm).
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
#include "engine/store_access.h"
#include "engine/timer.h"
#include "store/activity_events.h"
#include "store/open.h"
#include "store/time_entries.h"

namespace {

namespace fs = std::filesystem;

// ---- counting what SQLite is asked to do

// fsyncs of every database, WAL and journal file, counted by a VFS that
// forwards everything to the default one and wraps only its files' xSync.
std::uint64_t g_syncs = 0;
// The bare statements' own prepares and steps (our layer counts its own).
std::uint64_t g_bare_prepares = 0;
std::uint64_t g_bare_steps = 0;

struct CountingMethods {
    sqlite3_io_methods methods;  // first, so a file's pMethods leads here
    const sqlite3_io_methods* original;
};
CountingMethods g_methods[8];
int g_method_count = 0;
sqlite3_vfs* g_default_vfs = nullptr;

int counting_sync(sqlite3_file* file, int flags) {
    ++g_syncs;
    const auto* own = reinterpret_cast<const CountingMethods*>(file->pMethods);
    return own->original->xSync(file, flags);
}

const sqlite3_io_methods* counting_methods_for(const sqlite3_io_methods* original) {
    for (int i = 0; i < g_method_count; ++i) {
        if (g_methods[i].original == original) return &g_methods[i].methods;
    }
    if (g_method_count == 8) throw std::runtime_error("too many kinds of files");
    CountingMethods& added = g_methods[g_method_count++];
    added.methods = *original;
    added.methods.xSync = counting_sync;
    added.original = original;
    return &added.methods;
}

int counting_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
    const int rc = g_default_vfs->xOpen(g_default_vfs, name, file, flags, out);
    if (rc == SQLITE_OK && file->pMethods != nullptr) {
        file->pMethods = counting_methods_for(file->pMethods);
    }
    return rc;
}

// Made the default VFS before the first store opens.
void install_counting_vfs() {
    static sqlite3_vfs vfs;
    if (g_default_vfs != nullptr) return;
    g_default_vfs = sqlite3_vfs_find(nullptr);
    vfs = *g_default_vfs;
    vfs.zName = "halyx-counting";
    vfs.xOpen = counting_open;
    sqlite3_vfs_register(&vfs, 1);
}

// Counts over a benchmark's loop, reported per iteration.
class Counts {
  public:
    explicit Counts(const store::Connection& db) : db_(db) { take(start_); }
    void report(benchmark::State& state) {
        Reading end;
        take(end);
        const auto per = [&](std::uint64_t a, std::uint64_t b) {
            return benchmark::Counter(static_cast<double>(b - a),
                                      benchmark::Counter::kAvgIterations);
        };
        state.counters["prepares"] = per(start_.prepares, end.prepares);
        state.counters["steps"] = per(start_.steps, end.steps);
        state.counters["fsyncs"] = per(start_.syncs, end.syncs);
    }

  private:
    struct Reading {
        std::uint64_t prepares = 0, steps = 0, syncs = 0;
    };
    void take(Reading& r) const {
        r.prepares = db_.counters().prepares + g_bare_prepares;
        r.steps = db_.counters().steps + g_bare_steps;
        r.syncs = g_syncs;
    }
    const store::Connection& db_;
    Reading start_;
};

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

// A bare statement: prepared, bound, stepped and finalised on every call,
// as our layer does.
void run_bare(sqlite3* db, const char* sql, auto&& bind) {
    sqlite3_stmt* stmt = nullptr;
    ++g_bare_prepares;
    check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db);
    bind(stmt);
    ++g_bare_steps;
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
    Store(long entries, bool on_tmpfs)
        : dir_(fs::path(on_tmpfs ? "/dev/shm" : "/var/tmp") /
               ("halyx-bench-" + std::to_string(entries))) {
        fs::remove_all(dir_);
        base::init_sodium();
        install_counting_vfs();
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

// One store per size and place, built when first asked for; range(0) is the
// size, range(1) the place.
Store& store_of(const benchmark::State& state) {
    static std::map<std::pair<long, bool>, std::unique_ptr<Store>> stores;
    const std::pair key{static_cast<long>(state.range(0)), state.range(1) != 0};
    auto& slot = stores[key];
    if (!slot) slot = std::make_unique<Store>(key.first, key.second);
    return *slot;
}

store::Connection& connection_of(engine::Engine& e) { return **engine::store_of(e).lock(); }

sqlite3* handle_of(engine::Engine& e) { return (*engine::store_of(e).lock())->handle(); }

base::DateTime later(base::DateTime& t) {
    t += std::chrono::milliseconds{15'000};
    return t;
}

// ---- heartbeat of the running entry

constexpr base::Duration kNoBound = std::chrono::hours{24 * 365};

void BM_Heartbeat_Layer(benchmark::State& state) {
    auto& e = *store_of(state).engine;
    base::SodiumRandom random;
    (void)engine::start_or_resume(e, base::SystemClock{}.now(), random);
    const auto running = **store::running_entry(**engine::store_of(e).lock());
    base::DateTime t = base::SystemClock{}.now();
    Counts counts(connection_of(e));
    for (auto _ : state) {
        // No bound from the monotonic clock: every beat moves the end.
        if (!engine::extend_running_entry(e, running, later(t), kNoBound)) {
            state.SkipWithError("heartbeat");
        }
    }
    counts.report(state);
    (void)engine::stop_timer_at(e, later(t));
}

void BM_Heartbeat_Bare(benchmark::State& state) {
    auto& e = *store_of(state).engine;
    base::SodiumRandom random;
    (void)engine::start_or_resume(e, base::SystemClock{}.now(), random);
    const auto running = **store::running_entry(**engine::store_of(e).lock());
    sqlite3* h = handle_of(e);
    base::DateTime t = base::SystemClock{}.now();
    Counts counts(connection_of(e));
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
    counts.report(state);
    (void)engine::stop_timer_at(e, later(t));
}

// ---- a start followed by a pause, as the member does it

void BM_StartPause_Layer(benchmark::State& state) {
    auto& e = *store_of(state).engine;
    base::SodiumRandom random;
    NoHooks hooks;
    base::SystemClock clock;
    Counts counts(connection_of(e));
    for (auto _ : state) {
        if (!engine::switch_timer(e, hooks, clock, random, false) ||
            !engine::switch_timer(e, hooks, clock, random, true)) {
            state.SkipWithError("start/pause");
        }
    }
    counts.report(state);
}

void BM_StartPause_Bare(benchmark::State& state) {
    auto& e = *store_of(state).engine;
    sqlite3* h = handle_of(e);
    Counts counts(connection_of(e));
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
    counts.report(state);
}

// ---- one activity event

void BM_ActivityEvent_Layer(benchmark::State& state) {
    auto& e = *store_of(state).engine;
    base::DateTime t = base::SystemClock{}.now();
    Counts counts(connection_of(e));
    for (auto _ : state) {
        if (!engine::record_activity_event(e, domain::ActivityCode::AppOpened, later(t))) {
            state.SkipWithError("event");
        }
    }
    counts.report(state);
}

void BM_ActivityEvent_Bare(benchmark::State& state) {
    auto& e = *store_of(state).engine;
    sqlite3* h = handle_of(e);
    base::DateTime t = base::SystemClock{}.now();
    Counts counts(connection_of(e));
    for (auto _ : state) {
        const std::int64_t ms = base::to_millis(later(t));
        run_bare(h, "INSERT INTO activity_events (at, code, idle_minutes) VALUES (?1, ?2, ?3)",
                 [&](sqlite3_stmt* s) {
                     sqlite3_bind_int64(s, 1, ms);
                     sqlite3_bind_text(s, 2, "app_opened", -1, SQLITE_STATIC);
                     sqlite3_bind_null(s, 3);
                 });
    }
    counts.report(state);
}

// Layer and bare side by side for each size and place.
#define HALYX_SIZES                       \
    ArgsProduct({{100, 100'000}, {0, 1}}) \
        ->ArgNames({"entries", "tmpfs"})  \
        ->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Heartbeat_Layer)->HALYX_SIZES;
BENCHMARK(BM_Heartbeat_Bare)->HALYX_SIZES;
BENCHMARK(BM_StartPause_Layer)->HALYX_SIZES;
BENCHMARK(BM_StartPause_Bare)->HALYX_SIZES;
BENCHMARK(BM_ActivityEvent_Layer)->HALYX_SIZES;
BENCHMARK(BM_ActivityEvent_Bare)->HALYX_SIZES;

}  // namespace

BENCHMARK_MAIN();
