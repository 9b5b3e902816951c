// The commands of the Screenshots tab: today's and yesterday's sent
// screenshots, and the deletion of one together with the time it covers.
#include <array>
#include <chrono>
#include <limits>
#include <mutex>

#include "api/client.h"
#include "app/capture/capture_commands.h"
#include "app/commands/args.h"
#include "app/commands/command_support.h"
#include "app/state/api_slot.h"
#include "app/status_changed.h"
#include "base/json_text.h"
#include "base/local_day.h"
#include "base/ordered_json.h"
#include "base/strict_json.h"
#include "base/try.h"
#include "base/uuid.h"
#include "engine/notices.h"
#include "engine/sent_screenshots.h"
#include "sync/wire_time.h"

namespace app {

namespace {

using shell::CommandCall;
using shell::Json;
using std::chrono::days;

constexpr std::int64_t kDailyDeletions = 6;
constexpr std::int64_t kDayMillis = 86'400'000;
constexpr const char* kStoreLockPoisoned = "the local database lock is poisoned";
constexpr const char* kNoticeNotAccepted =
    "Accept the updated privacy notice to delete sent screenshots.";
constexpr const char* kOffline = "Connect to the internet to delete a screenshot.";
constexpr const char* kNotHere = "That screenshot is not on this computer anymore.";
constexpr const char* kAlreadyRemoved = "That screenshot was already removed.";

// Whole minutes, rounded half up: 29 s give 0, 30 s give 1.
std::int64_t rounded_minutes(std::int64_t seconds) { return (seconds + 30) / 60; }

std::string_view removal_text(domain::Removal removal) {
    switch (removal) {
        case domain::Removal::Discarded:
            return "discarded";
        case domain::Removal::Deleted:
            return "deleted";
    }
    return "deleted";
}

// Records from before yesterday's local midnight go for good. The agent's
// own clock decides, so a page with a wrong day start cannot drop records
// the member should still see.
std::optional<std::int64_t> prune_bound(base::DateTime now) {
    const auto today = base::local_date_of(now);
    if (!today) return std::nullopt;
    const auto yesterday = std::chrono::year_month_day{std::chrono::sys_days{*today} - days{1}};
    const auto midnight = base::local_midnight(yesterday);
    if (!midnight) return std::nullopt;
    return base::to_millis(*midnight);
}

Json sent_screenshot_json(const domain::SentScreenshot& shot) {
    Json row = Json::object();
    row["id"] = shot.id;
    row["takenAtMs"] = base::to_millis(shot.captured_at);
    row["coversFromMs"] = base::to_millis(shot.interval_start);
    row["removal"] = shot.removal ? Json(removal_text(*shot.removal)) : Json(nullptr);
    row["minutesRemoved"] =
        shot.seconds_removed ? Json(rounded_minutes(*shot.seconds_removed)) : Json(nullptr);
    return row;
}

// The store lock's poisoning has a text of its own here.
std::string failure_text(const engine::EngineError& error) {
    if (error.kind() == engine::EngineError::Kind::Poisoned) return kStoreLockPoisoned;
    return error.user_text();
}

Json sent_list_json(const engine::SentScreenshots& sent) {
    Json rows = Json::array();
    for (const domain::SentScreenshot& shot : sent.shots)
        rows.push_back(sent_screenshot_json(shot));
    Json list = Json::object();
    list["screenshots"] = std::move(rows);
    list["deletionsUsedToday"] = sent.deletions_used;
    list["dailyDeletions"] = kDailyDeletions;
    return list;
}

}  // namespace

CommandResult sent_screenshots(App& app, const CommandCall& call) {
    const std::int64_t day_start_ms = TRY(read_ms_argument(call, "dayStartMs"));
    AppState& state = TRY(managed_state(app, call));

    const base::DateTime now = app.clock.now();
    const std::int64_t day_start =
        base::datetime_from_millis(day_start_ms) ? day_start_ms : base::to_millis(now);
    // Within the first day of the calendar the day before saturates.
    const std::int64_t cutoff = day_start >= std::numeric_limits<std::int64_t>::min() + kDayMillis
                                    ? day_start - kDayMillis
                                    : day_start;

    const auto sent =
        engine::list_sent_screenshots(*state.engine, prune_bound(now), cutoff, day_start);
    if (!sent) return refuse(failure_text(sent.error()));
    return sent_list_json(*sent);
}

namespace {

struct DeletionResult {
    std::int64_t seconds_removed = 0;
    std::uint32_t deletions_left_today = 0;
};

std::expected<DeletionResult, api::ApiError> read_deletion_result(std::string_view body) {
    const auto document = base::parse_strict(body);
    if (!document || !document->is_object())
        return std::unexpected(api::ApiError::unexpected_response());
    const auto seconds = base::get_i64(*document, "seconds_removed");
    const auto left = base::get_u32(*document, "deletions_left_today");
    if (!seconds || !left) return std::unexpected(api::ApiError::unexpected_response());
    return DeletionResult{*seconds, *left};
}

// POST "/v1/agent/screenshot-deletions": the server deletes the screenshot
// and cuts the same stretch out of its entries.
std::expected<DeletionResult, api::ApiError> request_deletion(api::ApiClient& client,
                                                              const domain::SentScreenshot& shot,
                                                              const std::string& continuation_id) {
    const auto interval_start = synchro::wire_time(shot.interval_start);
    if (!interval_start) return std::unexpected(api::ApiError::request_not_prepared());
    const base::OrderedJson body{{"continuation_id", continuation_id},
                                 {"interval_start", *interval_start},
                                 {"screenshot_id", shot.id}};
    api::AgentRequest request =
        agent_request(client, api::Method::Post, "/v1/agent/screenshot-deletions");
    request.set_json_text(base::json_text(body));
    auto response = api::send_agent_request(client, std::move(request));
    if (!response) return std::unexpected(std::move(response.error()));
    auto text = response->take_body();
    if (!text) return std::unexpected(api::ApiError::unexpected_response());
    return read_deletion_result(*text);
}

// The local cut after the server's (see engine::finish_deletion), and the
// member's answer.
CommandResult finish_deletion(App& app, const std::string& id,
                              const domain::UnfinishedDeletion& deletion) {
    AppState& state = *app.state();
    if (auto cut =
            engine::finish_deletion(*state.engine, id, deletion, base::to_millis(app.clock.now()));
        !cut) {
        return refuse(failure_text(cut.error()));
    }
    state.server.sync_wake->notify();
    emit_status_changed(app);
    Json answer = Json::object();
    answer["minutesRemoved"] = rounded_minutes(deletion.server.seconds_removed);
    answer["deletionsLeftToday"] = deletion.deletions_left_today;
    return answer;
}

// The answer of the deletion owed for the screenshot, finished now; none
// when none is owed. The caller holds sync_lock.
std::optional<CommandResult> finish_owed(App& app, const std::string& id) {
    auto owed = engine::owed_deletion(*app.state()->engine, id);
    if (!owed) return refuse(failure_text(owed.error()));
    if (!*owed) return std::nullopt;
    return finish_deletion(app, id, **owed);
}

}  // namespace

CommandResult delete_sent_screenshot(App& app, const CommandCall& call) {
    const std::string id = TRY(read_uuid_argument(call, "id"));
    AppState& state = TRY(managed_state(app, call));

    // An owed local cut is finished without the server, so offline too. It
    // is looked up again under sync_lock, where another deletion of the same
    // screenshot cannot finish it meanwhile.
    if (const auto owed = engine::owed_deletion(*state.engine, id); owed && *owed) {
        const std::lock_guard round(state.server.sync_lock);
        if (auto finished = finish_owed(app, id)) return std::move(*finished);
    }

    const bool accepted = TRY(engine::privacy_notice_accepted(*state.engine));
    if (!accepted) return refuse(kNoticeNotAccepted);
    auto client = current_api_client(state.server.api);
    if (!client) return refuse(kOffline);

    const std::lock_guard round(state.server.sync_lock);
    // A deletion of the same screenshot may have got its answer while this
    // one waited for the lock.
    if (auto finished = finish_owed(app, id)) return std::move(*finished);
    const auto shot = engine::sent_screenshot(*state.engine, id);
    if (!shot) return refuse(failure_text(shot.error()));
    if (!*shot) return refuse(kNotHere);
    if ((*shot)->removal) return refuse(kAlreadyRemoved);

    const std::string continuation_id = base::new_uuid_v4();
    const auto result = request_deletion(*client, **shot, continuation_id);
    client.reset();
    if (!result) return refuse(result.error());
    return finish_deletion(app, id,
                           domain::UnfinishedDeletion{{continuation_id, result->seconds_removed},
                                                      result->deletions_left_today});
}

}  // namespace app
