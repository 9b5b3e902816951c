// The commands of the preview window: what it shows, and the member's keep
// or discard of the screenshot under review.
#include "app/capture/capture_commands.h"
#include "app/capture/preview_window.h"
#include "app/commands/args.h"
#include "app/commands/command_support.h"
#include "app/status_changed.h"
#include "base/try.h"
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

CommandResult preview_capture(App&, AppState& state, const CommandCall&) {
    auto copy = TRY(engine::copy_pending_preview(*state.engine));
    if (!copy) return nullptr;
    return capture_preview_json(*copy);
}

CommandResult keep_preview(App& app, const CommandCall& call) {
    const std::string id = TRY(read_uuid_argument(call, "screenshotId"));
    AppState& state = TRY(managed_state(app, call));
    TRY(engine::send_screenshot_now(*state.engine, id));
    state.server.sync_wake->notify();
    if (!close_preview_window(app)) return refuse(kPreviewWindowFailed);
    return nullptr;
}

CommandResult discard_preview(App& app, const CommandCall& call) {
    const std::string id = TRY(read_uuid_argument(call, "screenshotId"));
    AppState& state = TRY(managed_state(app, call));
    engine::Engine& engine = *state.engine;

    const auto enrollment = TRY(engine::load_enrollment(engine));
    const std::chrono::seconds gap =
        enrollment ? schedule::max_capture_gap(
                         schedule::capture_schedule_from_template(enrollment->capture_template))
                   : std::chrono::seconds{0};

    const engine::DiscardSupport support{write_discard_records};
    const auto minutes = TRY(engine::discard_screenshot(engine, id, app.clock.now(), gap, support));

    state.server.sync_wake->notify();
    emit_status_changed(app);
    if (!close_preview_window(app)) return refuse(kPreviewWindowFailed);
    return minutes;
}

}  // namespace app
