#pragma once
// The application over a real store for the plans feature's commands, with
// what the member's computer holds planted before the agent starts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "plan/blocks.h"
#include "store/day_plans.h"
#include "store/open.h"
#include "support/app_fixture.h"
#include "support/store_fixture.h"

namespace plans_test {

using shell::Json;

inline constexpr const char* kRoutine = "7d3e9c10-5555-4abc-8def-000000000001";

inline plan::Block block(const char* id, plan::BlockKind kind, std::uint32_t start,
                         std::uint32_t end, std::string name = "Focus") {
    return plan::Block{.id = id, .name = std::move(name), .kind = kind, .start = start, .end = end};
}

// Routine ids and short blocks for the limit cases: 50 routines fill what a
// routine file holds, and 100 blocks of 10 minutes fit in a day.
inline std::string nth_routine_id(std::size_t n) {
    return fmt::format("5e1a0000-0000-4000-8000-{:012}", n);
}
inline plan::Blocks short_blocks(std::size_t count) {
    plan::Blocks blocks;
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(plan::Block{.id = fmt::format("0b10c000-0000-4000-8000-{:012}", i),
                                     .name = "Short",
                                     .start = static_cast<std::uint32_t>(10 * i),
                                     .end = static_cast<std::uint32_t>(10 * i + 10)});
    }
    return blocks;
}

inline Json local_day(const std::string& day, int weekday, int offset, std::uint32_t minute) {
    return Json{{"day", day}, {"weekday", weekday}, {"offsetMinutes", offset}, {"minute", minute}};
}

// Runs the test in a time zone of its choosing and puts the old one back.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::optional<std::string> old_;
};

class PlansFixture : public support::AppFixture {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(data_dir());
        clock.set(base::DateTime{std::chrono::milliseconds{support::ms_at(9, 0)}});
        AppFixture::SetUp();
        // Enrolled first: the agent's open refuses time entries without an
        // enrollment. Tests plant their rows, then start().
        enroll();
    }

    // Before start(): rows as an earlier run left them. The agent's own open
    // creates the schema; later rows go in as another program would put them,
    // since the agent's open refuses entries without an enrollment.
    store::Connection open_db() {
        const auto file = data_dir() / "agent.sqlite3";
        if (!std::filesystem::exists(file)) {
            auto created = store::open_store(data_dir());
            EXPECT_TRUE(created);
        }
        return support::raw_connection(file);
    }
    void plant(const std::string& sql) {
        auto db = open_db();
        ASSERT_TRUE(db.execute_batch(sql));
    }
    void add_routine(const char* id, const std::string& name, int days,
                     const plan::Blocks& blocks) {
        auto db = open_db();
        ASSERT_TRUE(
            db.execute("INSERT INTO routines (id, name, days, blocks) VALUES (?1, ?2, ?3, ?4)", id,
                       name, days, plan::blocks_to_json(blocks)));
    }

    store::Connection read_db() { return support::raw_connection(data_dir() / "agent.sqlite3"); }
    std::int64_t query_int(const std::string& sql) {
        auto db = read_db();
        return support::query_int(db, sql);
    }
    std::optional<std::string> query_text(const std::string& sql) {
        auto db = read_db();
        return support::query_text(db, sql);
    }

    // Whether the synchronisation loop was woken since the last look.
    bool sync_woken() {
        return state().server.sync_wake->wait_until(std::chrono::steady_clock::now());
    }
    std::size_t status_events() const {
        std::size_t count = 0;
        for (const auto& e : shell_.emitted()) count += e.event == "status-changed" ? 1 : 0;
        return count;
    }
};

}  // namespace plans_test
