// today_plan's gathering on a store holding one month and one year of a
// member's days (entries, breaks and day plans), beside the bare SELECTs it
// needs, run through the SQLite C API on the same connection.
//
// Each day holds eight time entries, a meal and a Pomodoro break, and a
// stored plan of four blocks; the day asked for is the last one.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/plans/today.h"
#include "base/random.h"
#include "base/uuid.h"
#include "engine/engine.h"
#include "engine/store_access.h"
#include "plan/blocks.h"
#include "store/open.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr year_month_day kLastDay = year{2026} / December / 18;
constexpr int kOffsetMinutes = 60;

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

std::int64_t ms_of(sys_days day, minutes local) {
    return duration_cast<milliseconds>((day + local - minutes{kOffsetMinutes}).time_since_epoch())
        .count();
}

plan::Blocks day_blocks() {
    const auto block = [](plan::BlockKind kind, std::uint32_t start, std::uint32_t end) {
        return plan::Block{
            .id = base::new_uuid_v4(), .name = "Block", .kind = kind, .start = start, .end = end};
    };
    return {block(plan::BlockKind::Work, 540, 720), block(plan::BlockKind::Meal, 720, 780),
            block(plan::BlockKind::Work, 780, 960), block(plan::BlockKind::Personal, 960, 990)};
}

class Store {
  public:
    explicit Store(int days)
        : dir_(fs::temp_directory_path() / ("halyx-plans-bench-" + std::to_string(days))) {
        fs::remove_all(dir_);
        base::init_sodium();
        auto db = store::open_store(dir_);
        if (!db) throw std::runtime_error("open_store failed");
        populate(*db, days);
        engine = std::make_shared<engine::Engine>(std::move(*db), std::nullopt);
    }
    ~Store() { fs::remove_all(dir_); }
    std::shared_ptr<engine::Engine> engine;

  private:
    static void populate(store::Connection& db, int days) {
        sqlite3* h = db.handle();
        check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h);
        sqlite3_stmt* entry = nullptr;
        check(sqlite3_prepare_v2(
                  h,
                  "INSERT INTO time_entries (id, started_at, ended_at, is_running, revision, "
                  "synced_revision) VALUES (?1, ?2, ?3, 0, 2, 2)",
                  -1, &entry, nullptr),
              h);
        sqlite3_stmt* pause = nullptr;
        check(sqlite3_prepare_v2(
                  h,
                  "INSERT INTO breaks (id, kind, started_at, ends_at, ended_at, revision, "
                  "synced_revision) VALUES (?1, ?2, ?3, ?4, ?4, 1, 1)",
                  -1, &pause, nullptr),
              h);
        sqlite3_stmt* plan = nullptr;
        check(sqlite3_prepare_v2(
                  h,
                  "INSERT INTO day_plans (day, offset_minutes, blocks, revision, synced_revision) "
                  "VALUES (?1, ?2, ?3, 1, 1)",
                  -1, &plan, nullptr),
              h);
        const sys_days last{kLastDay};
        for (int d = days - 1; d >= 0; --d) {
            const sys_days day = last - ::days{d};
            for (int i = 0; i < 8; ++i) {
                const std::string id = base::new_uuid_v4();
                sqlite3_bind_text(entry, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(entry, 2, ms_of(day, minutes{540 + i * 55}));
                sqlite3_bind_int64(entry, 3, ms_of(day, minutes{540 + i * 55 + 50}));
                check(sqlite3_step(entry), h);
                sqlite3_reset(entry);
            }
            for (const auto& [kind, start] :
                 {std::pair{"meal", 720}, std::pair{"pomodoro", 1000}}) {
                const std::string id = base::new_uuid_v4();
                sqlite3_bind_text(pause, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(pause, 2, kind, -1, SQLITE_STATIC);
                sqlite3_bind_int64(pause, 3, ms_of(day, minutes{start}));
                sqlite3_bind_int64(pause, 4, ms_of(day, minutes{start + 30}));
                check(sqlite3_step(pause), h);
                sqlite3_reset(pause);
            }
            const std::string key = plan::day_text(year_month_day{day});
            const std::string blocks = plan::blocks_to_json(day_blocks());
            sqlite3_bind_text(plan, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(plan, 2, kOffsetMinutes);
            sqlite3_bind_text(plan, 3, blocks.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(plan), h);
            sqlite3_reset(plan);
        }
        sqlite3_finalize(entry);
        sqlite3_finalize(pause);
        sqlite3_finalize(plan);
        check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h);
    }
    fs::path dir_;
};

Store& store_of(int days) {
    static std::map<int, std::unique_ptr<Store>> stores;
    auto& slot = stores[days];
    if (!slot) slot = std::make_unique<Store>(days);
    return *slot;
}

const plan::LocalDay kLocal{plan::day_text(kLastDay), 4, kOffsetMinutes, 600};
const std::int64_t kDayStartMs = ms_of(sys_days{kLastDay}, minutes{0});
const base::DateTime kNow{milliseconds{ms_of(sys_days{kLastDay}, minutes{600})}};

void BM_TodayPlan_Layer(benchmark::State& state) {
    auto& e = *store_of(static_cast<int>(state.range(0))).engine;
    for (auto _ : state) {
        auto today = app::gather_today_plan(e, kLocal, kDayStartMs, kNow);
        if (!today) state.SkipWithError(today.error().user_text().c_str());
        benchmark::DoNotOptimize(today);
    }
}

// Prepares, binds, steps to the end reading every column, and finalises, as
// our layer does for each statement.
template <class Bind>
std::int64_t select_all(sqlite3* h, const char* sql, Bind bind) {
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(h, sql, -1, &stmt, nullptr), h);
    bind(stmt);
    std::int64_t sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
                sum += sqlite3_column_bytes(stmt, c);
            } else {
                sum += sqlite3_column_int64(stmt, c);
            }
        }
    }
    sqlite3_finalize(stmt);
    return sum;
}

void BM_TodayPlan_BareSelects(benchmark::State& state) {
    auto& e = *store_of(static_cast<int>(state.range(0))).engine;
    sqlite3* h = (*engine::store_of(e).lock())->handle();
    const std::string day = kLocal.day;
    const std::int64_t from = kDayStartMs;
    const std::int64_t to = kDayStartMs + 86'400'000;
    const std::int64_t now = ms_of(sys_days{kLastDay}, minutes{600});
    for (auto _ : state) {
        std::int64_t sum = 0;
        sum += select_all(
            h, "SELECT blocks, routine_id, edited FROM day_plans WHERE day = ?1",
            [&](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, day.c_str(), -1, SQLITE_STATIC); });
        sum += select_all(
            h,
            "SELECT started_at, ended_at FROM breaks WHERE started_at < ?2 AND (ended_at > ?1 OR "
            "(ended_at IS NULL AND ?3 > ?1))",
            [&](sqlite3_stmt* s) {
                sqlite3_bind_int64(s, 1, from);
                sqlite3_bind_int64(s, 2, to);
                sqlite3_bind_int64(s, 3, now);
            });
        sum += select_all(h,
                          "SELECT id, started_at, ended_at, is_running, note, revision, "
                          "rejected_reason, app_usage "
                          "FROM time_entries WHERE rejected_reason IS NULL AND ended_at >= ?1 "
                          "ORDER BY started_at",
                          [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, from); });
        sum += select_all(h,
                          "SELECT id, kind, started_at, ends_at, ended_at, revision FROM breaks "
                          "WHERE ended_at IS NULL "
                          "ORDER BY started_at DESC LIMIT 1",
                          [](sqlite3_stmt*) {});
        sum += select_all(h, "SELECT state FROM notices WHERE name = ?1", [](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, "privacy_notice", -1, SQLITE_STATIC);
        });
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

#define HALYX_DAYS Arg(31)->Arg(365)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_TodayPlan_Layer)->HALYX_DAYS;
BENCHMARK(BM_TodayPlan_BareSelects)->HALYX_DAYS;

BENCHMARK_MAIN();
