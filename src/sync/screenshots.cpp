// The last step of a round: the sealed screenshots whose review hold has
// passed, in batches of at most 20, oldest capture first.
#include <chrono>
#include <string>

#include "base/clock.h"
#include "schedule/capture_schedule.h"
#include "store/enrollment.h"
#include "store/outbox.h"
#include "sync/round.h"
#include "sync/round_support.h"
#include "sync/screenshot_interval.h"
#include "sync/wire.h"

namespace synchro {
namespace {

using detail::failure_of;

constexpr std::int64_t kBatchSize = 20;

// Screenshots not refused before, out of their review hold, whose entry was
// not rejected before its first acknowledgement and is not held by a
// pending discard. ?3 lists, as a JSON array, the rowids this round found
// damaged, so that they do not fill every later batch.
constexpr std::string_view kDueScreenshots =
    "SELECT id, time_entry_id, captured_at, screen_count, image, thumbnail, rowid\n"
    "             FROM screenshot_outbox\n"
    "             WHERE rejected_reason IS NULL AND send_after <= ?2 AND NOT EXISTS ("
    "SELECT 1 FROM time_entries rejected\n"
    "    WHERE rejected.id = screenshot_outbox.time_entry_id\n"
    "      AND rejected.rejected_reason IS NOT NULL AND rejected.synced_revision = 0)\n"
    "               AND time_entry_id NOT IN (SELECT entry_id FROM pending_discards\n"
    "    UNION SELECT continuation_id FROM pending_discards WHERE continuation_id IS NOT NULL)\n"
    "               AND rowid NOT IN (SELECT value FROM json_each(?3))\n"
    "             ORDER BY captured_at LIMIT ?1";

struct DueShot {
    std::int64_t rowid = 0;
    store::OutboxShot shot;
};

std::string rowid_list(const std::vector<std::int64_t>& rowids) {
    std::string out = "[";
    for (std::size_t i = 0; i < rowids.size(); ++i) {
        if (i != 0) out += ',';
        out += std::to_string(rowids[i]);
    }
    out += ']';
    return out;
}

// One batch under the enrollment check.
std::expected<std::vector<DueShot>, RoundAnswer> due_batch(engine::Engine& engine,
                                                           const api::ApiClient& client,
                                                           base::DateTime now_utc,
                                                           std::vector<std::int64_t>& skipped,
                                                           std::vector<DamagedRow>& damaged) {
    auto db = detail::lock(engine);
    if (!db) return std::unexpected(RoundAnswer(std::unexpected(db.error())));
    if (auto mismatch = detail::enrollment_mismatch(**db, client)) {
        return std::unexpected(std::move(*mismatch));
    }
    const std::int64_t now = base::to_millis(now_utc);
    auto statement = (**db).prepare(kDueScreenshots);
    if (!statement) return std::unexpected(RoundAnswer(std::unexpected(failure_of(statement.error()))));
    if (auto bound = statement->bind_all(kBatchSize, now, rowid_list(skipped)); !bound) {
        return std::unexpected(RoundAnswer(std::unexpected(failure_of(bound.error()))));
    }
    std::vector<DueShot> batch;
    for (;;) {
        auto more = statement->step();
        if (!more) return std::unexpected(RoundAnswer(std::unexpected(failure_of(more.error()))));
        if (!*more) break;
        auto rowid = statement->get_i64(6);
        if (!rowid) return std::unexpected(RoundAnswer(std::unexpected(failure_of(rowid.error()))));
        auto shot = store::next_outbox_row(*statement);
        if (!shot) {
            skipped.push_back(*rowid);
            damaged.push_back(DamagedRow{"screenshot_outbox", *rowid});
            continue;
        }
        batch.push_back(DueShot{*rowid, std::move(*shot)});
    }
    return batch;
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
    auto interval = screenshot_interval_start(connection, shot.time_entry_id, shot.captured_at, gap);
    if (!interval) return failure_of(interval.error());
    if (auto done = connection.execute(
            "INSERT OR IGNORE INTO sent_screenshots (id, time_entry_id, captured_at, interval_start)\n"
            "             VALUES (?1, ?2, ?3, ?4)",
            shot.id, shot.time_entry_id, base::to_millis(shot.captured_at),
            base::to_millis(*interval));
        !done) {
        return failure_of(done.error());
    }
    if (auto done = connection.execute("DELETE FROM screenshot_outbox WHERE id = ?1", shot.id);
        !done) {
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
        if (batch->empty()) return RoundResult::completed();
        bool settled_any = false;
        const std::size_t skipped_before = skipped.size();
        for (DueShot& due : *batch) {
            store::OutboxShot& shot = due.shot;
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
                // The server does not know the entry yet: the screenshot goes
                // up again once it does.
                if (detail != nullptr && detail->code == "time_entry_missing") continue;
                const std::string reason = detail != nullptr ? detail->code : "rejected";
                if (auto failed = detail::settle(
                        engine, "UPDATE screenshot_outbox SET rejected_reason = ?2 WHERE id = ?1",
                        shot.id, reason)) {
                    return std::unexpected(*failed);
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
