// The engine's locks, the poisoned state and the operation guard.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/notices.h"
#include "engine/operation_guard.h"
#include "engine/pending_entries.h"
#include "engine/store_access.h"
#include "support/engine_fixture.h"

namespace {

using engine::EngineError;

class EngineLocks : public ::testing::Test, public support::EngineFixture {};

// The outcome of a call without its value.
template <class T>
engine::Result<void> outcome(const engine::Result<T>& result) {
    if (!result) return std::unexpected(result.error());
    return {};
}

void fail_while_holding(auto& guarded) {
    std::thread([&] {
        try {
            auto guard = guarded.lock();
            throw std::runtime_error("holder failed");
        } catch (const std::runtime_error&) {
        }
    }).join();
}

TEST_F(EngineLocks, AFailedStoreHolderPoisonsEveryLaterStoreAccess) {
    enroll();
    fail_while_holding(engine::store_of(*engine));
    const std::vector<std::pair<const char*, engine::Result<void>>> calls{
        {"timer_running", outcome(engine::timer_running(*engine))},
        {"load_enrollment", outcome(engine::load_enrollment(*engine))},
        {"store_note_draft", engine::store_note_draft(*engine, "x")},
        {"record_activity_event",
         engine::record_activity_event(*engine, domain::ActivityCode::AppOpened, clock.now())},
        {"init_name_notice", engine::init_name_notice(*engine)},
    };
    for (const auto& [name, result] : calls) {
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().user_text(), "internal state lock is poisoned") << name;
    }
}

TEST_F(EngineLocks, AFailedStateHolderPoisonsTheStateWithTheSameText) {
    fail_while_holding(engine->state);
    auto problem = engine::state_problem(*engine);
    ASSERT_FALSE(problem);
    EXPECT_EQ(problem.error(), EngineError::poisoned());
    EXPECT_EQ(problem.error().user_text(), "internal state lock is poisoned");
}

TEST_F(EngineLocks, OperationGuardsCountWorkInFlight) {
    auto first = engine::begin_operation(engine);
    ASSERT_TRUE(first && *first);
    {
        auto second = engine::begin_operation(engine);
        ASSERT_TRUE(second && *second);
        EXPECT_EQ((*engine->state.lock())->operations_in_flight, 2u);
    }
    EXPECT_EQ((*engine->state.lock())->operations_in_flight, 1u);
    first->reset();
    EXPECT_EQ((*engine->state.lock())->operations_in_flight, 0u);
}

TEST_F(EngineLocks, NoOperationStartsWhileAnUpdateInstalls) {
    (*engine->state.lock())->installing = true;
    auto guard = engine::begin_operation(engine);
    ASSERT_TRUE(guard);
    EXPECT_FALSE(*guard);
    EXPECT_EQ((*engine->state.lock())->operations_in_flight, 0u);
}

TEST_F(EngineLocks, ReleasingAGuardNeverGoesBelowZeroNorFailsOnAPoisonedLock) {
    {
        auto guard = engine::begin_operation(engine);
        (*engine->state.lock())->operations_in_flight = 0;
    }
    EXPECT_EQ((*engine->state.lock())->operations_in_flight, 0u);

    auto guard = engine::begin_operation(engine);
    fail_while_holding(engine->state);
    EXPECT_NO_THROW(guard->reset());
    // The poisoned state is left as the failed holder left it: still one
    // operation in flight, neither counted down nor wrapped round.
    EXPECT_EQ(engine->state.lock_even_if_poisoned()->operations_in_flight, 1u);
}

TEST_F(EngineLocks, NoteDraftIsKeptExactlyAsGivenWhileStopped) {
    ASSERT_TRUE(engine::store_note_draft(*engine, "  two  blanks  "));
    EXPECT_EQ((*engine->state.lock())->note_draft, "  two  blanks  ");
}

TEST_F(EngineLocks, EnrollmentUnlessRevoked) {
    enroll();
    EXPECT_TRUE(engine::enrollment_unless_revoked(*engine).value());
    (*engine->state.lock())->device_revoked = true;
    EXPECT_FALSE(engine::enrollment_unless_revoked(*engine).value());
}

TEST_F(EngineLocks, SendingNowReleasesTheHoldAndForgetsOnlyItsOwnPreview) {
    enroll();
    exec(
        "INSERT INTO time_entries (id, started_at, ended_at, is_running) VALUES "
        "('0b7e2c1a-1111-4222-8333-000000000001', 1, 2, 0)");
    exec(
        "INSERT INTO screenshot_outbox (id, time_entry_id, captured_at, screen_count, image, "
        "thumbnail, send_after) VALUES ('0b7e2c1a-1111-4222-8333-0000000000aa', "
        "'0b7e2c1a-1111-4222-8333-000000000001', 1, 1, x'00', x'00', 99999)");
    (*engine->state.lock())->pending_preview =
        engine::PendingPreview{.screenshot_id = "0b7e2c1a-1111-4222-8333-0000000000bb"};

    EXPECT_EQ(engine::send_screenshot_now(*engine, "0b7e2c1a-1111-4222-8333-0000000000aa"), false);
    EXPECT_EQ(query_int("SELECT send_after FROM screenshot_outbox"), 0);
    EXPECT_TRUE((*engine->state.lock())->pending_preview);

    EXPECT_EQ(engine::send_screenshot_now(*engine, "0b7e2c1a-1111-4222-8333-0000000000bb"), true);
    EXPECT_FALSE((*engine->state.lock())->pending_preview);
}

TEST_F(EngineLocks, EntriesWaitingUploadIgnoresTheHeartbeatOnlyWhileOnline) {
    enroll();
    // A running entry the server has seen, changed since by a heartbeat.
    exec(
        "INSERT INTO time_entries (id, started_at, ended_at, is_running, revision, "
        "synced_revision) VALUES ('0b7e2c1a-1111-4222-8333-000000000001', 1, 2, 1, 3, 2)");
    EXPECT_EQ(engine::entries_waiting_upload(*engine), false);
    EXPECT_EQ(engine::entries_all_synced(*engine), false);
    (*engine->state.lock())->connection_state = engine::Connection::Offline;
    EXPECT_EQ(engine::entries_waiting_upload(*engine), true);
}

TEST_F(EngineLocks, NameNoticeIsDueOnlyForAnAlreadyEnrolledComputer) {
    ASSERT_TRUE(engine::init_name_notice(*engine));
    EXPECT_EQ(query_text("SELECT state FROM notices WHERE name = 'vostrel_halyx_name'"), "seen");
    enroll();
    ASSERT_TRUE(engine::init_name_notice(*engine));
    EXPECT_EQ(query_text("SELECT state FROM notices WHERE name = 'vostrel_halyx_name'"), "seen");

    support::EngineFixture enrolled;
    enrolled.enroll();
    ASSERT_TRUE(engine::init_name_notice(*enrolled.engine));
    EXPECT_EQ(enrolled.query_text("SELECT state FROM notices WHERE name = 'vostrel_halyx_name'"),
              "due");
}

TEST_F(EngineLocks, PrivacyNoticeAcceptedLocally) {
    EXPECT_EQ(engine::privacy_notice_accepted(*engine), false);
    ASSERT_TRUE(engine::accept_privacy_notice_locally(*engine));
    EXPECT_EQ(engine::privacy_notice_accepted(*engine), true);
    EXPECT_EQ(engine::load_privacy_notice(*engine).value(), "2026-12-14");
}

}  // namespace
