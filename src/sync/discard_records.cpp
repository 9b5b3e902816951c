#include "sync/discard_records.h"

#include "base/json_text.h"
#include "base/strict_json.h"
#include "base/uuid.h"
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

}  // namespace synchro
