#include "app/capture/screenshot_step.h"

#include <thread>
#include <variant>

#include "app/capture/preview_window.h"
#include "app/capture_status.h"
#include "app/notification.h"
#include "app/problems.h"
#include "app/windows/windows.h"
#include "base/joined_text.h"
#include "base/task_pool.h"
#include "capture/screenshot.h"
#include "domain/product.h"
#include "engine/engine.h"
#include "engine/operation_guard.h"
#include "engine/screenshot_review.h"
#include "platform/x11_monitors.h"
#include "sync/screenshot_queue.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr const char* kPreviewNotClosed =
    base::joined<domain::kProductName,
                 " could not close the screenshot preview before the next screenshot.">;
constexpr const char* kTaskFailed = "the screenshot task did not complete";
constexpr int kCloseChecks = 40;
constexpr auto kCloseCheckPause = 50ms;

using CaptureOutcome = std::expected<capture::CapturedScreenshot, capture::CaptureError>;

// The capture on a worker of the runtime; none when the task did not run to
// its end.
std::optional<CaptureOutcome> capture_on_worker(App& app, base::DateTime captured_at,
                                                const std::array<std::uint8_t, 32>& key) {
    const MonitorSourceOpener opener = app.state()->capture.open_screens;
    auto outcome = base::run_and_wait(app.runtime, [opener, captured_at, key]() -> CaptureOutcome {
        auto source = opener();
        if (!source) return std::unexpected(capture::CaptureError::capture_failed(source.error()));
        return capture::capture_screenshot(captured_at, key, **source);
    });
    if (!outcome) return std::nullopt;
    return std::move(*outcome);
}

void close_previous_preview(App& app) {
    if (!close_preview_window(app)) return record_problem(app, kPreviewWindowFailed);
    // The window goes on the main thread; the capture must not show it.
    for (int check = 0; check < kCloseChecks; ++check) {
        if (!app.shell.has_window(kPreviewLabel)) return;
        std::this_thread::sleep_for(kCloseCheckPause);
    }
    if (app.shell.has_window(kPreviewLabel)) record_problem(app, kPreviewNotClosed);
}

// Shows the preview held for review and starts its deadline; answers the
// problem text when a window that failed could not release the screenshot.
std::optional<std::string> show_for_review(App& app, const std::string& screenshot_id,
                                           base::DateTime sends_at) {
    engine::Engine& engine = *app.state()->engine;
    if (!show_preview_window(app)) {
        // Nobody can review it: it goes out at once, and is still announced.
        record_problem(app, kPreviewWindowFailed);
        if (auto sent = engine::send_screenshot_now(engine, screenshot_id); !sent) {
            return sent.error().user_text();
        }
        return std::nullopt;
    }
    if (engine::preview_pending(engine).value_or(false)) {
        const auto left = std::max(base::Duration{0}, sends_at - app.clock.now());
        close_preview_at_deadline(app, screenshot_id,
                                  std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    return std::nullopt;
}

std::optional<std::string> take_screenshot(App& app, const std::string& entry_id,
                                           const std::array<std::uint8_t, 32>& key) {
    engine::Engine& engine = *app.state()->engine;
    close_previous_preview(app);

    const base::DateTime captured_at = base::truncate_to_millis(app.clock.now());
    auto outcome = capture_on_worker(app, captured_at, key);
    if (!outcome) return std::string(kTaskFailed);
    if (!*outcome) return outcome->error().user_text();
    capture::CapturedScreenshot& shot = **outcome;

    std::optional<std::vector<base::SecretBuffer>> screens;
    if (shot.screens) {
        screens = std::move(*shot.screens);
    } else {
        record_problem(app, shot.screens.error().user_text());
    }
    const domain::QueuedScreenshot queued{shot.id, shot.captured_at, shot.screen_count, shot.image,
                                          shot.thumbnail};
    auto sends_at = synchro::queue_taken_screenshot(engine, entry_id, queued, std::move(screens));
    if (!sends_at) return sends_at.error().user_text();
    // A screenshot without preview was queued sendable at once.
    if (!*sends_at) return std::nullopt;
    return show_for_review(app, shot.id, **sends_at);
}

}  // namespace

std::expected<std::unique_ptr<capture::MonitorSource>, capture::MonitorError> open_x11_screens() {
    auto source = platform::X11MonitorSource::open();
    if (!source) return std::unexpected(source.error());
    return std::make_unique<platform::X11MonitorSource>(std::move(*source));
}

void run_screenshot_step(App& app, const std::string& entry_id) {
    AppState& state = *app.state();
    engine::Engine& engine = *state.engine;
    if (!report_capture_status(app, engine)) return;

    auto operation = engine::begin_operation(state.engine);
    if (!operation || !*operation) return;
    const auto key = engine::capture_key(engine);
    if (!key || !*key) return;

    if (auto problem = take_screenshot(app, entry_id, **key)) {
        record_problem(app, std::move(*problem));
    } else {
        show_notification(app, domain::kProductName, "Screenshot taken and encrypted.");
    }
    state.server.sync_wake->notify();
}

}  // namespace app
