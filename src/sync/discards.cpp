#include "sync/discards.h"

#include <algorithm>

#include "base/json_text.h"
#include "base/strict_json.h"
#include "base/try.h"
#include "base/uuid.h"
#include "store/discards.h"
#include "store/outbox.h"
#include "store/sent_screenshots.h"
#include "sync/wire.h"
#include "sync/wire_time.h"

namespace synchro {
namespace {

using base::OrderedJson;
using nlohmann::json;

OrderedJson note_value(const std::optional<std::string>& note) {
    return note ? OrderedJson(*note) : OrderedJson(nullptr);
}

std::optional<std::string> read_uuid(const json& object, std::string_view key) {
    auto text = base::get_string(object, key);
    if (!text) return std::nullopt;
    return base::canonical_uuid(*text);
}

std::optional<base::DateTime> read_time(const json& object, std::string_view key) {
    auto text = base::get_string(object, key);
    if (!text) return std::nullopt;
    return parse_rfc3339(*text);
}

// A note that is absent reads as null.
std::optional<std::optional<std::string>> read_note(const json& object) {
    auto note = base::get_optional_string(object, "note");
    if (!note) return std::nullopt;
    return *note;
}

std::optional<DiscardedEntry> read_entry(const json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = read_uuid(object, "id");
    auto started = read_time(object, "started_at");
    auto note = read_note(object);
    auto revision = base::get_i64(object, "revision");
    if (!id || !started || !note || !revision) return std::nullopt;
    return DiscardedEntry{*id, *started, *note, *revision};
}

std::optional<Continuation> read_continuation(const json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = read_uuid(object, "id");
    auto ended = read_time(object, "ended_at");
    auto running = base::get_bool(object, "is_running");
    auto note = read_note(object);
    auto revision = base::get_i64(object, "revision");
    if (!id || !ended || !running || !note || !revision) return std::nullopt;
    return Continuation{*id, *ended, *running, *note, *revision};
}

}  // namespace

std::string write_original_entry(const OriginalEntry& original) {
    OrderedJson object = OrderedJson::object();
    object["ended_at"] = original.ended_at;
    object["is_running"] = original.is_running;
    object["synced_revision"] = original.synced_revision;
    return base::json_text(object);
}

std::optional<std::string> write_discard_body(const DiscardBody& body) {
    const auto started = wire_time(body.entry.started_at);
    const auto interval = wire_time(body.interval_start);
    const auto captured = wire_time(body.captured_at);
    if (!started || !interval || !captured) return std::nullopt;
    OrderedJson continuation(nullptr);
    if (body.continuation) {
        const auto continuation_end = wire_time(body.continuation->ended_at);
        if (!continuation_end) return std::nullopt;
        continuation = OrderedJson::object();
        continuation["id"] = body.continuation->id;
        continuation["ended_at"] = *continuation_end;
        continuation["is_running"] = body.continuation->is_running;
        continuation["note"] = note_value(body.continuation->note);
        continuation["revision"] = body.continuation->revision;
    }
    OrderedJson entry = OrderedJson::object();
    entry["id"] = body.entry.id;
    entry["started_at"] = *started;
    entry["note"] = note_value(body.entry.note);
    entry["revision"] = body.entry.revision;
    OrderedJson object = OrderedJson::object();
    object["id"] = body.id;
    object["entry"] = std::move(entry);
    object["interval_start"] = *interval;
    object["captured_at"] = *captured;
    object["continuation"] = std::move(continuation);
    return base::json_text(object);
}

std::optional<OriginalEntry> read_original_entry(std::string_view text) {
    auto document = base::parse_strict(text);
    if (!document || !document->is_object()) return std::nullopt;
    auto ended = base::get_i64(*document, "ended_at");
    auto running = base::get_bool(*document, "is_running");
    auto synced = base::get_i64(*document, "synced_revision");
    if (!ended || !running || !synced) return std::nullopt;
    return OriginalEntry{*ended, *running, *synced};
}

std::optional<DiscardBody> read_discard_body(std::string_view text) {
    auto document = base::parse_strict(text);
    if (!document || !document->is_object()) return std::nullopt;
    auto id = read_uuid(*document, "id");
    auto entry_value = base::get_object(*document, "entry");
    auto interval = read_time(*document, "interval_start");
    auto captured = read_time(*document, "captured_at");
    if (!id || !entry_value || !interval || !captured) return std::nullopt;
    auto entry = read_entry(**entry_value);
    if (!entry) return std::nullopt;
    std::optional<Continuation> continuation;
    if (auto found = document->find("continuation");
        found != document->end() && !found->is_null()) {
        auto read = read_continuation(*found);
        if (!read) return std::nullopt;
        continuation = std::move(*read);
    }
    return DiscardBody{*id, std::move(*entry), *interval, *captured, std::move(continuation)};
}

store::Result<std::vector<LoadedDiscard>> load_pending_discards(store::Connection& db) {
    std::vector<LoadedDiscard> rows;
    for (const store::PendingDiscardRow& row : TRY(store::pending_discard_rows(db))) {
        LoadedDiscard loaded{row.rowid, std::nullopt};
        if (row.screenshot_id && row.original && row.body) {
            auto screenshot_id = base::canonical_uuid(*row.screenshot_id);
            auto original_entry = read_original_entry(*row.original);
            auto discard_body = read_discard_body(*row.body);
            if (screenshot_id && original_entry && discard_body) {
                loaded.discard =
                    PendingDiscard{*screenshot_id, *original_entry, std::move(*discard_body)};
            }
        }
        rows.push_back(std::move(loaded));
    }
    return rows;
}

namespace {

store::Result<void> apply_accepted(store::Connection& db, const PendingDiscard& discard,
                                   std::int64_t seconds_removed) {
    const DiscardBody& body = discard.body;
    if (body.entry.started_at < body.interval_start) {
        // The entry keeps time before the removed interval: its cut
        // revision is what the server now holds.
        TRY(store::raise_synced_revision(db, body.entry.id, body.entry.revision));
    } else {
        TRY(store::drop_entry_screenshots(db, body.entry.id));
        TRY(store::delete_time_entry(db, body.entry.id));
    }
    if (body.continuation) TRY(store::raise_synced_revision(db, body.continuation->id, 1));
    return store::set_seconds_removed(db, discard.screenshot_id, seconds_removed);
}

store::Result<void> apply_refused(store::Connection& db, const PendingDiscard& discard) {
    const DiscardBody& body = discard.body;
    store::EntryEnd end{discard.original.ended_at, discard.original.is_running};
    if (body.continuation) {
        if (const auto continued = TRY(store::entry_end(db, body.continuation->id))) {
            end = store::EntryEnd{std::max(end.ended_at, continued->ended_at), continued->running};
        }
        // The continuation's queued screenshots go back to the entry first:
        // they reference the continuation, and foreign keys are enforced.
        TRY(store::move_entry_screenshots(db, body.continuation->id, body.entry.id));
        TRY(store::delete_time_entry(db, body.continuation->id));
    }
    // A revision above the synced one sends the restored entry up again.
    TRY(store::restore_entry(db, body.entry.id, end, body.entry.revision + 1,
                             discard.original.synced_revision));
    return store::forget_sent_screenshot(db, discard.screenshot_id);
}

}  // namespace

store::Result<void> apply_discard_result(store::Connection& db, const PendingDiscard& discard,
                                         const DiscardOutcome& outcome) {
    auto transaction = TRY(store::Transaction::begin(db));
    TRY(store::delete_pending_discard(db, discard.body.id));
    TRY(outcome.accepted ? apply_accepted(db, discard, outcome.seconds_removed)
                         : apply_refused(db, discard));
    return transaction.commit();
}

}  // namespace synchro
