// The last step of a round: the sealed screenshots whose review hold has
// passed, in batches of at most 20, oldest capture first.
#include <chrono>
#include <string>

#include "base/clock.h"
#include "engine/screenshot_interval.h"
#include "schedule/capture_schedule.h"
#include "store/enrollment.h"
#include "store/outbox.h"
#include "store/sent_screenshots.h"
#include "sync/round.h"
#include "sync/round_support.h"
#include "sync/wire.h"

namespace synchro {
namespace {

using detail::failure_of;

constexpr std::int64_t kBatchSize = 20;

// The server's code for a screenshot whose time entry it does not have, and
// the reason stored for one that will never find its entry there.
constexpr std::string_view kEntryMissing = "time_entry_missing";
// The failure code logged once for each screenshot given up that way.
constexpr std::string_view kEntryMissingCode = "screenshot_entry_missing";

using DueShot = store::Listed<store::OutboxShot>;

struct DueBatch {
    std::vector<DueShot> rows;
    // Screenshots given up before the query: they waited for an
    // acknowledgement of an entry that was rejected since.
    int given_up = 0;
};

// One batch under the enrollment check.
std::expected<DueBatch, RoundAnswer> due_batch(engine::Engine& engine, const api::ApiClient& client,
                                               base::DateTime now_utc,
                                               std::vector<std::int64_t>& skipped,
                                               std::vector<DamagedRow>& damaged) {
    auto db = detail::lock(engine);
    if (!db) return std::unexpected(RoundAnswer(std::unexpected(db.error())));
    if (auto mismatch = detail::enrollment_mismatch(**db, client)) {
        return std::unexpected(std::move(*mismatch));
    }
    DueBatch batch;
    auto given_up = store::refuse_screenshots_of_lost_entries(**db, kEntryMissing);
    if (!given_up) {
        return std::unexpected(RoundAnswer(std::unexpected(failure_of(given_up.error()))));
    }
    batch.given_up = *given_up;
    // The rowids this round found damaged are passed over, so that they do
    // not fill every later batch.
    auto listing = store::due_screenshots(**db, kBatchSize, now_utc, skipped);
    if (!listing) return std::unexpected(RoundAnswer(std::unexpected(failure_of(listing.error()))));
    for (const std::int64_t rowid : listing->damaged) {
        skipped.push_back(rowid);
        damaged.push_back(DamagedRow{"screenshot_outbox", rowid});
    }
    batch.rows = std::move(listing->rows);
    return batch;
}

// How a "time_entry_missing" answer left the screenshot.
enum class MissingEntry { Waits, GivenUp, Gone };

// The server may only lack the entry's latest revision, which goes up in a
// later round: then the screenshot waits for that acknowledgement and tries
// once more. One that already waited, or whose entry has nothing more to
// send (acknowledged as it stands, rejected), would be answered so for
// ever; it is marked refused, so that it no longer holds back the outbox or
// counts as waiting, and the clean-up deletes it.
std::expected<MissingEntry, LocalFailure> settle_missing_entry(engine::Engine& engine,
                                                               const std::string& screenshot_id) {
    auto db = detail::lock(engine);
    if (!db) return std::unexpected(db.error());
    auto state = store::screenshot_entry_state(**db, screenshot_id);
    if (!state) return std::unexpected(failure_of(state.error()));
    if (!*state) return MissingEntry::Gone;
    if (!(*state)->waited_before && (*state)->acknowledgement_ahead) {
        if (auto held = store::await_entry_acknowledgement(**db, screenshot_id); !held) {
            return std::unexpected(failure_of(held.error()));
        }
        return MissingEntry::Waits;
    }
    if (auto refused = store::refuse_screenshot(**db, screenshot_id, kEntryMissing); !refused) {
        return std::unexpected(failure_of(refused.error()));
    }
    return MissingEntry::GivenUp;
}

void report_given_up(RoundHooks& hooks, int count) {
    for (int i = 0; i < count; ++i) hooks.report_failure(kEntryMissingCode);
}

std::optional<LocalFailure> record_sent(engine::Engine& engine, const store::OutboxShot& shot) {
    auto db = detail::lock(engine);
    if (!db) return db.error();
    store::Connection& connection = **db;
    auto enrollment = store::read_enrollment(connection);
    if (!enrollment) return failure_of(enrollment.error());
    std::chrono::seconds gap{0};
    if (*enrollment) {
        gap = schedule::max_capture_gap(
            schedule::capture_schedule_from_template((*enrollment)->capture_template));
    }
    auto interval =
        engine::screenshot_interval_start(connection, shot.time_entry_id, shot.captured_at, gap);
    if (!interval) return failure_of(interval.error());
    if (auto done = store::record_sent_screenshot(connection, shot.id, shot.time_entry_id,
                                                  base::to_millis(shot.captured_at),
                                                  base::to_millis(*interval));
        !done) {
        return failure_of(done.error());
    }
    if (auto done = store::remove_from_outbox(connection, shot.id); !done) {
        return failure_of(done.error());
    }
    return std::nullopt;
}

api::MultipartPart part(std::string name, std::optional<std::string> file_name,
                        std::vector<std::uint8_t> data) {
    return api::MultipartPart{std::move(name), std::move(file_name), std::nullopt, std::move(data)};
}

}  // namespace

RoundAnswer upload_screenshots(engine::Engine& engine, api::ApiClient& client, RoundHooks& hooks,
                               std::vector<DamagedRow>& damaged) {
    std::vector<std::int64_t> skipped;
    for (;;) {
        auto batch = due_batch(engine, client, hooks.now(), skipped, damaged);
        if (!batch) return std::move(batch.error());
        if (batch->given_up > 0) {
            report_given_up(hooks, batch->given_up);
            hooks.emit_status_changed();
        }
        if (batch->rows.empty()) return RoundResult::completed();
        bool settled_any = false;
        const std::size_t skipped_before = skipped.size();
        for (DueShot& due : batch->rows) {
            store::OutboxShot& shot = due.row;
            auto metadata = screenshot_metadata_json(shot);
            if (!metadata) {
                // Left in the outbox as it is: a capture time this build
                // cannot write is a local fault, and marking the screenshot
                // refused would have the clean-up delete it.
                skipped.push_back(due.rowid);
                damaged.push_back(DamagedRow{"screenshot_outbox", due.rowid});
                continue;
            }
            api::AgentRequest request =
                api::agent_request(client, api::Method::Post, "/v1/agent/screenshots");
            request.add_part(part("metadata", std::nullopt,
                                  std::vector<std::uint8_t>(metadata->begin(), metadata->end())));
            request.add_part(part("image", "image.bin", std::move(shot.image)));
            request.add_part(part("thumbnail", "thumbnail.bin", std::move(shot.thumbnail)));
            auto sent = api::send_agent_request(client, std::move(request));
            if (sent) {
                if (auto failed = record_sent(engine, shot)) return std::unexpected(*failed);
            } else if (ends_round(sent.error())) {
                return ending_result(sent.error());
            } else {
                const api::ErrorDetail* detail = sent.error().detail();
                if (detail != nullptr && detail->code == kEntryMissing) {
                    // Settled either way: a waiting screenshot leaves the
                    // query, so the next batch holds newer ones.
                    auto missing = settle_missing_entry(engine, shot.id);
                    if (!missing) return std::unexpected(missing.error());
                    if (*missing == MissingEntry::GivenUp) report_given_up(hooks, 1);
                } else {
                    const std::string reason = detail != nullptr ? detail->code : "rejected";
                    if (auto failed = detail::settle(engine, [&](store::Connection& db) {
                            return store::refuse_screenshot(db, shot.id, reason);
                        })) {
                        return std::unexpected(*failed);
                    }
                }
            }
            settled_any = true;
            hooks.set_connection_state(engine::Connection::Online);
            hooks.emit_status_changed();
        }
        // Rows passed over leave the query, so a batch of them is no reason
        // to stop: the next batch holds rows not tried yet.
        if (!settled_any && skipped.size() == skipped_before) return RoundResult::completed();
    }
}

}  // namespace synchro
