// The member's review of a screenshot while the owner window waits on a desk
// server that stalls: the owner's reads, which wait up to their time-out each,
// must not stand between the member and the review. The discard, the tick's
// next capture and the review's deadline are handled at once, however many
// reads are still waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/desk/desk_slot.h"
#include "app/timer/tick.h"
#include "base/random.h"
#include "capture_fixture.h"
#include "desk/account.h"
#include "desk/session.h"
#include "support/fake_server.h"
#include "support/pools.h"
#include "url/server_address.h"

namespace {

using namespace std::chrono_literals;
using capture_app_test::CaptureFixture;
using shell::Json;
using support::RecordingShell;

// As long as the desk's own time-out: each read holds whatever runs it that
// long.
constexpr auto kStall = 30s;
// Only a safety net for a broken agent: a working one is done in
// milliseconds, while one whose review queues behind the reads needs at
// least a whole stall.
constexpr auto kAtOnce = 15s;
constexpr int kThumbnails = 12;

std::string thumbnail_path(int index) {
    // Twelve distinct screenshot ids: one per thumbnail of the owner's page.
    const std::string tail = std::to_string(100000000000 + index);
    return "/v1/screenshots/0f8fad5b-d9cb-469f-a165-" + tail + "/thumbnail";
}

class ReviewBesideStalledDesk : public CaptureFixture {
  protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        plant_running_entry();
        state().desk.desk_client.ca_pem = desk_server.ca_pem();
        desk::DeskSession session{
            *url::parse_server_address(desk_server.origin()),
            base::SecretBuffer(std::string(desk::desk_token_prefix()) + "stalled"),
            desk::build_desk_client(state().desk.desk_client)};
        ASSERT_TRUE(app::set_desk_session(state(), std::move(session)));
        for (int index = 0; index < kThumbnails; ++index) {
            desk_server.answer("GET", thumbnail_path(index),
                               {.body = "png", .content_type = "image/png", .delay = kStall});
        }
    }
    void TearDown() override {
        // Whatever a failed check left waiting must not wait out the stall.
        desk_server.end_delays();
        CaptureFixture::TearDown();
    }

    // Whether every runtime task spawned so far ends within kAtOnce. When
    // one does not, the stall is ended so that the wait can finish.
    bool runtime_done_at_once() {
        auto idle = std::async(std::launch::async, [this] { runtime.wait_idle(); });
        if (idle.wait_for(kAtOnce) == std::future_status::ready) return true;
        desk_server.end_delays();
        return false;
    }

    void make_capture_due() {
        auto locked = engine::lock_engine_state(*state().engine);
        (*locked)->next_capture_at = clock.now();
        (*locked)->last_tick_at = clock.now() - 15s;
    }

    support::FakeServer desk_server;
};

TEST_F(ReviewBesideStalledDesk, DiscardCaptureAndDeadlineDoNotWaitForTheOwnersReads) {
    capture();
    const auto reviewed = pending_id();
    ASSERT_TRUE(reviewed);

    std::vector<std::shared_ptr<const RecordingShell::Answer>> thumbnails;
    for (int index = 0; index < kThumbnails; ++index) {
        thumbnails.push_back(
            shell_.call_command("desk_read_bytes", {{"path", thumbnail_path(index)}}, "owner"));
    }
    ASSERT_TRUE(desk_server.wait_for_requests(thumbnail_path(0), 1, kAtOnce));

    // The member discards while the reads wait.
    const auto discarded = shell_.call_command("discard_preview", {{"screenshotId", *reviewed}});
    ASSERT_TRUE(runtime_done_at_once());
    ASSERT_TRUE(discarded->answered);
    EXPECT_TRUE(discarded->ok) << discarded->value;
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM screenshot_outbox WHERE id = '" + *reviewed + "'"),
              0);

    // The tick's next capture is taken and put under review.
    clock.advance(20s);
    make_capture_due();
    base::SodiumRandom random;
    app::TickLoopState loop = app::start_tick_loop(clock);
    app::run_tick(app, loop, [] { return std::uint64_t{0}; }, random);
    ASSERT_TRUE(runtime_done_at_once());
    const auto next = pending_id();
    ASSERT_TRUE(next);
    EXPECT_NE(*next, *reviewed);
    EXPECT_TRUE(shell_.window("preview"));

    // Its deadline lets it go and closes the window.
    advance(60s);
    ASSERT_TRUE(runtime_done_at_once());
    EXPECT_FALSE(pending_id());
    EXPECT_EQ(query_int("SELECT send_after FROM screenshot_outbox WHERE id = '" + *next + "'"), 0);
    EXPECT_FALSE(shell_.window("preview"));

    // The owner's reads were waiting all along, and each still gets its
    // answer once the server speaks.
    desk_server.end_delays();
    support::wait_for_pools(app);
    for (int index = 0; index < kThumbnails; ++index) {
        ASSERT_TRUE(thumbnails[index]->answered) << index;
        EXPECT_TRUE(thumbnails[index]->ok) << index << " " << thumbnails[index]->value;
    }
    EXPECT_EQ(desk_server.requests_to(thumbnail_path(kThumbnails - 1)).size(), 1u);
}

}  // namespace
