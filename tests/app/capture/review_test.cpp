// The screenshot step and the member's review of the screenshot: captured,
// sealed, queued behind its hold, shown in the preview window, then kept,
// discarded, replaced or let go at the deadline, all on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "app/timer/tick.h"
#include "base/random.h"
#include "capture_fixture.h"
#include "engine/screenshot_review.h"
#include "engine/store_access.h"

namespace {

using namespace std::chrono_literals;
using capture_app_test::CaptureFixture;
using capture_app_test::kEntry;
using shell::Json;

constexpr const char* kLaterShot = "8b2c3d4e-bbbb-4ccc-9ddd-eeeeffff0000";
constexpr const char* kAlreadySent = "This screenshot was already sent.";

class Review : public CaptureFixture {
  protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        plant_running_entry();
    }

    std::string captured_id() {
        capture();
        const auto id = pending_id();
        EXPECT_TRUE(id);
        return id.value_or("");
    }
    std::int64_t send_after(const std::string& id) {
        return query_int("SELECT send_after FROM screenshot_outbox WHERE id = '" + id + "'");
    }
};

TEST_F(Review, ACaptureIsSealedQueuedBehindItsHoldAndShownInThePreviewWindow) {
    const std::int64_t captured_ms = base::to_millis(clock.now());
    const std::string id = captured_id();

    EXPECT_EQ(send_after(id), captured_ms + 60'000);
    EXPECT_EQ(query_int("SELECT screen_count FROM screenshot_outbox"), 2);
    std::optional<capture_test::DecodedJpeg> image;
    std::optional<capture_test::DecodedJpeg> thumbnail;
    {
        auto db = engine::lock_store(*state().engine);
        auto row = (*db)->prepare("SELECT image, thumbnail FROM screenshot_outbox");
        ASSERT_TRUE(row && *row->step());
        image = keys.open_jpeg(*row->get_blob(0));
        thumbnail = keys.open_jpeg(*row->get_blob(1));
    }
    ASSERT_TRUE(image && thumbnail);
    EXPECT_EQ(image->width, 2304u);  // 1280 + 1024 side by side
    EXPECT_TRUE(capture_test::near_colour(image->pixel(10, 10), {200, 40, 40}, 8));
    EXPECT_TRUE(capture_test::near_colour(image->pixel(1290, 10), {40, 200, 40}, 8));

    const auto window = shell_.window("preview");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->description.url, "index.html?view=preview");
    EXPECT_EQ(window->description.title, "Vostrel Halyx");
    EXPECT_EQ(window->description.width, 420);
    EXPECT_EQ(window->description.height, 520);
    EXPECT_TRUE(window->description.always_on_top);
    EXPECT_FALSE(window->description.focus);
    EXPECT_FALSE(window->description.resizable);
    EXPECT_FALSE(window->description.maximizable);
    EXPECT_FALSE(window->description.minimizable);
    ASSERT_EQ(shell_.notifications().size(), 1u);
    EXPECT_EQ(shell_.notifications()[0].body, "Screenshot taken and encrypted.");

    const Json preview = command("preview_capture");
    ASSERT_TRUE(last_ok) << preview;
    EXPECT_EQ(preview["screenshotId"], id);
    EXPECT_EQ(preview["capturedAtMs"], captured_ms);
    EXPECT_EQ(preview["coversFromMs"], captured_ms - 420'000);  // the five-minute schedule's gap
    EXPECT_EQ(preview["sendsAtMs"], captured_ms + 60'000);
    ASSERT_EQ(preview["screens"].size(), 2u);
    const auto first = capture_test::decode_data_url(preview["screens"][0].get<std::string>());
    ASSERT_TRUE(first);
    EXPECT_TRUE(capture_test::near_colour(first->pixel(5, 5), {200, 40, 40}, 8));
}

TEST_F(Review, KeepingReleasesTheScreenshotAtOnceAndClosesTheWindow) {
    const std::string id = captured_id();
    EXPECT_EQ(command("keep_preview", {{"screenshotId", id}}), nullptr);
    EXPECT_TRUE(last_ok);
    EXPECT_EQ(send_after(id), 0);
    EXPECT_FALSE(shell_.window("preview"));
    EXPECT_EQ(command("preview_capture"), nullptr);
    // A second keep, as a late click would send it, answers null too.
    EXPECT_EQ(command("keep_preview", {{"screenshotId", id}}), nullptr);
    EXPECT_TRUE(last_ok);
}

TEST_F(Review, ADiscardIsAcceptedUpToTheMarginBeforeTheDeadline) {
    struct Case {
        base::Duration before_deadline;
        bool accepted;
    };
    for (const Case c : {Case{3100ms, true}, Case{2900ms, false}}) {
        SCOPED_TRACE(c.before_deadline.count());
        const std::string id = captured_id();
        clock.advance(60s - c.before_deadline);
        const Json answer = command("discard_preview", {{"screenshotId", id}});
        EXPECT_EQ(last_ok, c.accepted) << answer;
        if (c.accepted) {
            EXPECT_EQ(answer, 7);  // the 420 s interval in whole minutes
            EXPECT_EQ(query_int("SELECT COUNT(*) FROM screenshot_outbox WHERE id = '" + id + "'"),
                      0);
        } else {
            EXPECT_EQ(answer, kAlreadySent);
            EXPECT_EQ(send_after(id), base::to_millis(clock.now()) + 2900);
        }
        // The next round starts from a preview of its own.
        (void)command("keep_preview", {{"screenshotId", id}});
        clock.advance(5min);
    }
}

TEST_F(Review, ADiscardSplitsTheRunningEntryAndItsLaterScreenshotsGoToTheContinuation) {
    const std::int64_t captured_ms = base::to_millis(clock.now());
    const std::string id = captured_id();
    // A screenshot taken after this one, still queued for the same entry.
    exec(
        "INSERT INTO screenshot_outbox (id, time_entry_id, captured_at, screen_count, image, "
        "thumbnail) VALUES ('" +
        std::string(kLaterShot) + "', '" + kEntry + "', " + std::to_string(captured_ms + 1000) +
        ", 1, x'01', x'02')");

    EXPECT_EQ(command("discard_preview", {{"screenshotId", id}}), 7);
    ASSERT_TRUE(last_ok);

    const std::string entry = std::string("FROM time_entries WHERE id = '") + kEntry + "'";
    EXPECT_EQ(query_int("SELECT ended_at " + entry), captured_ms - 420'000);
    EXPECT_EQ(query_int("SELECT is_running " + entry), 0);
    EXPECT_EQ(query_int("SELECT revision " + entry), 4);
    EXPECT_EQ(query_int("SELECT synced_revision " + entry), 3);

    const auto continuation = query_text("SELECT continuation_id FROM pending_discards");
    ASSERT_TRUE(continuation);
    const std::string row = "FROM time_entries WHERE id = '" + *continuation + "'";
    EXPECT_EQ(query_int("SELECT started_at " + row), captured_ms);
    EXPECT_EQ(query_int("SELECT is_running " + row), 1);
    EXPECT_EQ(query_int("SELECT revision " + row), 1);
    EXPECT_EQ(query_int("SELECT synced_revision " + row), 0);
    EXPECT_EQ(query_text("SELECT note " + row), "design review");
    EXPECT_EQ(query_text("SELECT time_entry_id FROM screenshot_outbox"), *continuation);

    const auto body = Json::parse(*query_text("SELECT body FROM pending_discards"));
    EXPECT_EQ(body["entry"]["revision"], 4);
    EXPECT_EQ(body["continuation"]["id"], *continuation);
    EXPECT_EQ(body["continuation"]["is_running"], true);
    EXPECT_EQ(query_text("SELECT removal FROM sent_screenshots WHERE id = '" + id + "'"),
              "discarded");
    EXPECT_EQ(query_int("SELECT seconds_removed FROM sent_screenshots"), 420);
    EXPECT_FALSE(shell_.window("preview"));
    EXPECT_FALSE(pending_id());
    EXPECT_EQ(command("discard_preview", {{"screenshotId", id}}), kAlreadySent);
}

TEST_F(Review, AnEntryThatEndedAtTheCaptureIsOnlyTrimmed) {
    exec(std::string("UPDATE time_entries SET is_running = 0 WHERE id = '") + kEntry + "'");
    const std::string id = captured_id();
    EXPECT_EQ(command("discard_preview", {{"screenshotId", id}}), 7);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entries"), 1);
    EXPECT_EQ(query_int("SELECT continuation_id IS NULL FROM pending_discards"), 1);
    const auto body = Json::parse(*query_text("SELECT body FROM pending_discards"));
    EXPECT_TRUE(body["continuation"].is_null());
}

TEST_F(Review, AtTheDeadlineTheScreenshotIsReleasedAndTheWindowCloses) {
    const std::string id = captured_id();
    ASSERT_EQ(shell_.timer_delays().back(), 60'000ms);
    advance(59s);
    runtime.wait_idle();
    EXPECT_TRUE(shell_.window("preview"));
    advance(1s);
    runtime.wait_idle();
    EXPECT_EQ(send_after(id), 0);
    EXPECT_FALSE(pending_id());
    EXPECT_FALSE(shell_.window("preview"));
}

TEST_F(Review, ASecondCaptureClosesThePreviewFirstAndReleasesTheFirstScreenshot) {
    const std::string first = captured_id();
    clock.advance(20s);
    const std::string second = captured_id();
    ASSERT_NE(first, second);

    EXPECT_EQ(send_after(first), 0);
    EXPECT_EQ(pending_id(), second);
    EXPECT_EQ(command("preview_capture")["screenshotId"], second);
    // One window at a time: the first was destroyed before the second was built.
    const auto created = shell_.created_labels();
    const auto destroyed = shell_.destroyed_labels();
    EXPECT_EQ(std::count(created.begin(), created.end(), "preview"), 2);
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), "preview"), 1);
    // The second's interval starts at the first capture.
    EXPECT_EQ(command("preview_capture")["coversFromMs"],
              query_int("SELECT captured_at FROM screenshot_outbox WHERE id = '" + first + "'"));
    // The first one's deadline finds it released already and leaves the new window alone.
    advance(40s);
    runtime.wait_idle();
    EXPECT_TRUE(shell_.window("preview"));
    EXPECT_EQ(pending_id(), second);
}

TEST_F(Review, APreviousScreenshotThatCannotBeReleasedKeepsTheNewOneOutOfReview) {
    (void)captured_id();
    exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF send_after ON screenshot_outbox "
        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    clock.advance(20s);
    capture();
    EXPECT_FALSE(pending_id());
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM screenshot_outbox WHERE send_after > 0"), 2);
    EXPECT_EQ(shell_.notifications().size(), 1u);  // only the first was announced
    const auto problem = ok_value("agent_status", {{"dayStartMs", 0}})["syncProblem"];
    EXPECT_NE(problem.get<std::string>().find("disk trouble"), std::string::npos) << problem;
}

TEST_F(Review, NoFileOfTheDataFolderHoldsAPlainJpeg) {
    static const std::string kPlainJpegStart("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    capture();
    clock.advance(5min);
    capture();
    exec("PRAGMA wal_checkpoint(PASSIVE)");
    std::size_t files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(data_dir())) {
        if (!item.is_regular_file()) continue;
        ++files;
        std::ifstream in(item.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(item.path().string());
        // The whole start of a plain JPEG (start of image, then the JFIF
        // segment libjpeg writes): three bytes alone turn up by chance in a
        // few hundred kilobytes of sealed, random-looking bytes.
        EXPECT_EQ(bytes.find(kPlainJpegStart), std::string::npos);
        EXPECT_EQ(bytes.find("JFIF"), std::string::npos);
        EXPECT_EQ(bytes.find("Exif"), std::string::npos);
    }
    EXPECT_GE(files, 1u);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM screenshot_outbox"), 2);
}

TEST_F(Review, AWindowThatCannotBeBuiltLetsTheScreenshotGoAtOnce) {
    shell_.fail(support::RecordingShell::Operation::CreateWindow, "no display");
    capture();
    EXPECT_EQ(query_int("SELECT send_after FROM screenshot_outbox"), 0);
    EXPECT_FALSE(pending_id());
    EXPECT_EQ(shell_.notifications().size(), 1u);
    EXPECT_EQ(ok_value("agent_status", {{"dayStartMs", 0}})["syncProblem"],
              "Vostrel Halyx could not show the screenshot preview.");
}

TEST_F(Review, NothingIsCapturedWhereTheSessionCannotBeCaptured) {
    struct Case {
        platform::ScreenAccess access;
        const char* shown;
    };
    for (const Case c : {Case{platform::ScreenAccess::WaylandWithoutX, "wayland_unsupported"},
                         Case{platform::ScreenAccess::NoDisplay, "no_permission"},
                         Case{platform::ScreenAccess::Available, "active"}}) {
        state().capture.screen_access = [c] { return c.access; };
        capture();
        EXPECT_EQ(ok_value("agent_status", {{"dayStartMs", 0}})["captureState"], c.shown);
    }
    // Only the last, with a display that answers, took a screenshot.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM screenshot_outbox"), 1);
}

TEST_F(Review, TheTickTakesTheScreenshotWhenItIsDueAndClosesAnEmptyPreviewWindow) {
    {
        auto locked = engine::lock_engine_state(*state().engine);
        (*locked)->next_capture_at = clock.now();
        (*locked)->last_tick_at = clock.now() - 15s;
    }
    base::SodiumRandom random;
    app::TickLoopState loop = app::start_tick_loop(clock);
    app::run_tick(app, loop, [] { return std::uint64_t{0}; }, random);
    runtime.wait_idle();
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM screenshot_outbox"), 1);
    ASSERT_TRUE(pending_id());
    EXPECT_TRUE(shell_.window("preview"));

    // The hold ran out and the deadline's timer never fired: the end of the
    // next tick drops the preview and closes its window.
    clock.advance(61s);
    app::run_tick(app, loop, [] { return std::uint64_t{0}; }, random);
    runtime.wait_idle();
    EXPECT_FALSE(pending_id());
    EXPECT_FALSE(shell_.window("preview"));
}

}  // namespace
