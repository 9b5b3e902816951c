// The commands of the preview window: what it shows, and the member's keep
// or discard of the screenshot under review.
#include "app/capture/capture_commands.h"
#include "app/capture/preview_window.h"
#include "app/commands/args.h"
#include "app/commands/command_support.h"
#include "app/timer_service.h"
#include "engine/screenshot_review.h"
#include "schedule/capture_schedule.h"
#include "sync/discard_records.h"

namespace app {

namespace {

using shell::CommandCall;
using shell::Json;

// The screens go into the answer by move: the one plain copy made here is
// the text the JSON value owns, which the shell takes over with the answer.
Json capture_preview_json(engine::PreviewCopy& copy) {
    Json screens = Json::array();
    for (base::SecretBuffer& screen : copy.screens) {
        std::string text;
        text.reserve(screen.size());
        text.append(screen.text());
        screens.push_back(Json(std::move(text)));
        screen = base::SecretBuffer{};  // wiped as soon as it is copied
    }
    Json answer = Json::object();
    answer["screenshotId"] = copy.screenshot_id;
    answer["capturedAtMs"] = base::to_millis(copy.captured_at);
    answer["coversFromMs"] = base::to_millis(copy.covers_from);
    answer["sendsAtMs"] = base::to_millis(copy.sends_at);
    answer["screens"] = std::move(screens);
    return answer;
}

std::optional<engine::DiscardRecords> write_discard_records(const engine::DiscardFacts& facts) {
    synchro::DiscardBody body;
    body.id = facts.discard_id;
    body.entry =
        synchro::DiscardedEntry{facts.entry_id, facts.started_at, facts.note, facts.revision};
    body.interval_start = facts.interval_start;
    body.captured_at = facts.captured_at;
    if (facts.continuation) {
        body.continuation =
            synchro::Continuation{facts.continuation->id, facts.continuation->ended_at,
                                  facts.continuation->is_running, facts.continuation->note, 1};
    }
    auto written = synchro::write_discard_body(body);
    if (!written) return std::nullopt;
    return engine::DiscardRecords{
        synchro::write_original_entry(synchro::OriginalEntry{
            facts.original_ended_at, facts.original_running, facts.original_synced_revision}),
        std::move(*written)};
}

}  // namespace

void preview_capture(App& app, CommandCall& call) {
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    auto copy = engine::copy_pending_preview(*state->engine);
    if (!copy) return call.responder.fail(copy.error().user_text());
    if (!*copy) return call.responder.ok(nullptr);
    call.responder.ok(capture_preview_json(**copy));
}

void keep_preview(App& app, CommandCall& call) {
    auto id = read_uuid_argument(call, "screenshotId");
    if (!id) return call.responder.fail(id.error().user_text());
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    if (auto sent = engine::send_screenshot_now(*state->engine, *id); !sent) {
        return call.responder.fail(sent.error().user_text());
    }
    state->server.sync_wake->notify();
    if (!close_preview_window(app)) return call.responder.fail(kPreviewWindowFailed);
    call.responder.ok(nullptr);
}

void discard_preview(App& app, CommandCall& call) {
    auto id = read_uuid_argument(call, "screenshotId");
    if (!id) return call.responder.fail(id.error().user_text());
    AppState* state = managed_state(app, call);
    if (state == nullptr) return;
    engine::Engine& engine = *state->engine;

    auto enrollment = engine::load_enrollment(engine);
    if (!enrollment) return call.responder.fail(enrollment.error().user_text());
    const std::chrono::seconds gap =
        *enrollment ? schedule::max_capture_gap(
                          schedule::capture_schedule_from_template((*enrollment)->capture_template))
                    : std::chrono::seconds{0};

    const engine::DiscardSupport support{write_discard_records};
    auto minutes = engine::discard_screenshot(engine, *id, app.clock.now(), gap, support);
    if (!minutes) return call.responder.fail(minutes.error().user_text());

    state->server.sync_wake->notify();
    emit_status_changed(app);
    if (!close_preview_window(app)) return call.responder.fail(kPreviewWindowFailed);
    call.responder.ok(*minutes);
}

}  // namespace app
