// Damaged local data: the in-memory fall-back and setting the file aside.
#include "engine/store_swap.h"

#include <gtest/gtest.h>

#include "engine/store_access.h"
#include "store/open.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using domain::StateProblem;

// An engine that met a damaged file at start-up and runs on memory, as the
// setup hook builds it.
struct DamagedStart {
    explicit DamagedStart(const std::string& garbage = std::string(4096, '\x7f')) {
        support::write_text(data / "agent.sqlite3", garbage);
        auto opened = store::open_store(data);
        EXPECT_FALSE(opened);
        problem = opened.error();
        // What SQLite left beside the file stands for the companions that
        // may hold the last writes.
        support::write_text(data / "agent.sqlite3-wal", "wal bytes");
        support::write_text(data / "agent.sqlite3-shm", "shm bytes");
        engine = std::make_shared<engine::Engine>(*store::open_memory_store(), problem);
    }
    support::TempDir dir;
    fs::path data = dir / "data";
    StateProblem problem{};
    std::shared_ptr<engine::Engine> engine;
};

TEST(SetAside, DamagedFileStartsTheEngineOnMemoryWithTheFileUntouched) {
    DamagedStart start;
    EXPECT_EQ(start.problem, StateProblem::DatabaseUnreadable);
    EXPECT_EQ(support::read_text(start.data / "agent.sqlite3"), std::string(4096, '\x7f'));
    EXPECT_EQ(engine::state_problem(*start.engine).value(), StateProblem::DatabaseUnreadable);
}

TEST(SetAside, MovesTheFilesWithTheirCompanionsAndReopensAFreshStore) {
    DamagedStart start;
    ASSERT_TRUE(engine::set_aside_local_data(*start.engine, start.data));
    EXPECT_EQ(support::read_text(start.data / "set-aside" / "agent.sqlite3"),
              std::string(4096, '\x7f'));
    EXPECT_EQ(support::read_text(start.data / "set-aside" / "agent.sqlite3-wal"), "wal bytes");
    EXPECT_EQ(support::read_text(start.data / "set-aside" / "agent.sqlite3-shm"), "shm bytes");
    EXPECT_FALSE(fs::exists(start.data / "set-aside.partial"));
    EXPECT_EQ(engine::state_problem(*start.engine).value(), std::nullopt);

    // The live store is the new file: what is written now lands in it.
    ASSERT_TRUE(engine::record_activity_event(*start.engine, domain::ActivityCode::AppOpened,
                                              base::DateTime{std::chrono::seconds{5}}));
    auto reopened = store::open_store(start.data);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(support::query_int(*reopened, "SELECT COUNT(*) FROM activity_events"), 1);
}

TEST(SetAside, ForgetsTheStateThatBelongedToTheOldData) {
    DamagedStart start;
    {
        auto s = start.engine->state.lock();
        (*s)->note_draft = "old";
        (*s)->saved_note = "old";
        (*s)->key_changed = true;
        (*s)->device_revoked = true;
    }
    ASSERT_TRUE(engine::set_aside_local_data(*start.engine, start.data));
    auto s = start.engine->state.lock();
    EXPECT_EQ((*s)->note_draft, "");
    EXPECT_FALSE((*s)->saved_note);
    EXPECT_FALSE((*s)->key_changed);
    EXPECT_FALSE((*s)->device_revoked);
}

TEST(SetAside, MissingCompanionIsSkipped) {
    DamagedStart start;
    fs::remove(start.data / "agent.sqlite3-wal");
    ASSERT_TRUE(engine::set_aside_local_data(*start.engine, start.data));
    EXPECT_TRUE(fs::exists(start.data / "set-aside" / "agent.sqlite3"));
    EXPECT_FALSE(fs::exists(start.data / "set-aside" / "agent.sqlite3-wal"));
}

TEST(SetAside, ProblemsThatMovingCannotMendMoveNothing) {
    for (const std::optional<StateProblem> problem :
         {std::optional<StateProblem>{}, std::optional{StateProblem::DatabaseUnavailable},
          std::optional{StateProblem::KeychainUnavailable},
          std::optional{StateProblem::ClientUnavailable}}) {
        DamagedStart start;
        (*start.engine->state.lock())->local_problem = problem;
        ASSERT_TRUE(engine::set_aside_local_data(*start.engine, start.data));
        EXPECT_TRUE(fs::exists(start.data / "agent.sqlite3"));
        EXPECT_FALSE(fs::exists(start.data / "set-aside"));
        EXPECT_EQ(engine::state_problem(*start.engine).value(), problem);
    }
}

TEST(SetAside, ASecondSetAsideKeepsTheEarlierCopy) {
    DamagedStart start("first damaged file");
    ASSERT_TRUE(engine::set_aside_local_data(*start.engine, start.data));

    // The fresh file is damaged in its turn.
    ASSERT_TRUE(engine::fall_back_to_memory_store(*start.engine, StateProblem::DatabaseUnreadable));
    support::write_text(start.data / "agent.sqlite3", "second damaged file");
    fs::remove(start.data / "agent.sqlite3-wal");
    fs::remove(start.data / "agent.sqlite3-shm");
    ASSERT_TRUE(engine::set_aside_local_data(*start.engine, start.data));

    EXPECT_EQ(support::read_text(start.data / "set-aside" / "agent.sqlite3"),
              "second damaged file");
    EXPECT_EQ(support::read_text(start.data / "set-aside.1" / "agent.sqlite3"),
              "first damaged file");
}

TEST(SetAside, AnInterruptedSetAsideIsCompletedFirst) {
    DamagedStart start("current damaged file");
    support::write_text(start.data / "set-aside.partial" / "agent.sqlite3", "interrupted copy");
    support::write_text(start.data / "set-aside" / "agent.sqlite3", "oldest copy");
    ASSERT_TRUE(engine::set_aside_local_data(*start.engine, start.data));

    EXPECT_EQ(support::read_text(start.data / "set-aside" / "agent.sqlite3"),
              "current damaged file");
    EXPECT_EQ(support::read_text(start.data / "set-aside.1" / "agent.sqlite3"), "oldest copy");
    EXPECT_EQ(support::read_text(start.data / "set-aside.2" / "agent.sqlite3"), "interrupted copy");
}

TEST(SetAside, AFailedMoveKeepsTheMemoryStoreAndTheProblem) {
    DamagedStart start;
    // A file where the partial folder must go cannot be made into a folder.
    support::write_text(start.data / "set-aside.partial", "in the way");
    auto result = engine::set_aside_local_data(*start.engine, start.data);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().user_text(),
              "Vostrel Halyx could not move its old data. Check that the disk has free space and "
              "try again.");
    EXPECT_EQ(engine::state_problem(*start.engine).value(), StateProblem::DatabaseUnreadable);
    EXPECT_TRUE(fs::exists(start.data / "agent.sqlite3"));
}

TEST(FallBack, ReplacesTheLiveStoreAndForgetsTheCaptureTime) {
    support::EngineFixture f;
    f.enroll();
    (*f.engine->state.lock())->next_capture_at = f.clock.now();
    ASSERT_TRUE(engine::fall_back_to_memory_store(*f.engine, StateProblem::EnrollmentInvalid));
    EXPECT_EQ(f.query_int("SELECT COUNT(*) FROM enrollment"), 0);
    auto s = f.engine->state.lock();
    EXPECT_FALSE((*s)->next_capture_at);
    EXPECT_EQ((*s)->local_problem, StateProblem::EnrollmentInvalid);
}

TEST(FallBack, ReplacingTheConnectionClearsTheProblem) {
    DamagedStart start;
    support::TempDir other;
    ASSERT_TRUE(engine::replace_store_connection(*start.engine, *store::open_store(other / "d")));
    EXPECT_EQ(engine::state_problem(*start.engine).value(), std::nullopt);
}

}  // namespace
