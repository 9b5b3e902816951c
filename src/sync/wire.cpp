#include "sync/wire.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <nlohmann/json.hpp>

#include "api/json_records.h"
#include "base/strict_json.h"
#include "plan/json_writer.h"

namespace synchro {
namespace {

using plan::ObjectWriter;

constexpr std::array<std::string_view, 9> kRejectionCodes = {
    "time_entry_overlap",   "time_entry_frozen",  "time_entry_before_enrollment",
    "time_entry_in_future", "time_entry_edited",  "time_entry_deleted",
    "time_entry_conflict",  "invalid_interval",   "other",
};

void write_optional_string(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        append_json_string(out, *text);
    } else {
        out += "null";
    }
}

std::string base64(const store::Bytes& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating zero libsodium writes
    return out;
}

// A block time at the plan's UTC offset: the local date and time, then "Z"
// at offset zero or the offset as ±HH:MM.
std::optional<std::string> local_wire_time(std::chrono::year_month_day day,
                                           std::chrono::minutes offset, std::uint32_t minute) {
    using namespace std::chrono;
    if (!day.ok()) return std::nullopt;
    const local_days midnight{day};
    const auto local = midnight + minutes{minute};
    const auto local_day = floor<days>(local);
    const year_month_day ymd{local_day};
    const int y = static_cast<int>(ymd.year());
    if (y < 0 || y > 9999) return std::nullopt;
    const hh_mm_ss<minutes> hms{local - local_day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:00", y,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()));
    std::string out = text;
    if (offset.count() == 0) {
        out += 'Z';
    } else {
        const long total = offset.count();
        const long magnitude = total < 0 ? -total : total;
        std::snprintf(text, sizeof text, "%c%02ld:%02ld", total < 0 ? '-' : '+', magnitude / 60,
                      magnitude % 60);
        out += text;
    }
    return out;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    plan::write_json_string(out, text);
}

std::optional<std::string> wire_time(base::DateTime t) {
    return base::format_rfc3339(base::truncate_to_millis(t));
}

std::string_view rejection_code(store::RejectionReason reason) {
    return kRejectionCodes[static_cast<std::size_t>(reason)];
}

store::RejectionReason rejection_reason_of(const api::ApiError& error) {
    const api::ErrorDetail* detail = error.detail();
    if (detail == nullptr) return store::RejectionReason::Other;
    for (std::size_t i = 0; i + 1 < kRejectionCodes.size(); ++i) {
        if (detail->code == kRejectionCodes[i]) return static_cast<store::RejectionReason>(i);
    }
    return store::RejectionReason::Other;
}

std::optional<std::string> time_entry_upload_json(const store::TimeEntry& entry) {
    const auto started = wire_time(entry.started_at);
    const auto ended = wire_time(entry.ended_at);
    if (!started || !ended) return std::nullopt;
    std::string out;
    ObjectWriter object(out);
    object.member("revision") += std::to_string(entry.revision);
    append_json_string(object.member("started_at"), *started);
    append_json_string(object.member("ended_at"), *ended);
    object.member("is_running") += entry.running ? "true" : "false";
    write_optional_string(object.member("note"), entry.note);
    if (entry.app_usage) append_json_string(object.member("app_usage"), base64(*entry.app_usage));
    object.close();
    return out;
}

std::optional<std::string> rejected_entry_report_json(const store::RejectedEntry& rejected) {
    const store::TimeEntry& entry = rejected.entry;
    const auto started = wire_time(entry.started_at);
    const auto ended = wire_time(entry.ended_at);
    if (!started || !ended) return std::nullopt;
    std::string out;
    ObjectWriter object(out);
    append_json_string(object.member("entry_id"), entry.id);
    object.member("revision") += std::to_string(entry.revision);
    append_json_string(object.member("started_at"), *started);
    append_json_string(object.member("ended_at"), *ended);
    write_optional_string(object.member("note"), entry.note);
    append_json_string(object.member("reason"), rejection_code(rejected.reason));
    object.close();
    return out;
}

std::optional<std::string> screenshot_metadata_json(const store::OutboxShot& shot) {
    const auto captured = wire_time(shot.captured_at);
    if (!captured) return std::nullopt;
    std::string out;
    ObjectWriter object(out);
    append_json_string(object.member("id"), shot.id);
    append_json_string(object.member("time_entry_id"), shot.time_entry_id);
    append_json_string(object.member("captured_at"), *captured);
    object.member("screen_count") += std::to_string(shot.screen_count);
    object.close();
    return out;
}

std::optional<std::string> day_plan_upload_json(const store::DayPlanRow& plan) {
    const std::string day = plan::day_text(plan.day);
    if (static_cast<int>(plan.day.year()) < 0 || static_cast<int>(plan.day.year()) > 9999) {
        return std::nullopt;
    }
    std::string out;
    ObjectWriter object(out);
    append_json_string(object.member("day"), day);
    std::string& blocks = object.member("blocks");
    blocks += '[';
    bool first = true;
    for (const plan::Block& block : plan.blocks) {
        // Only work blocks that cover some time are planned work.
        if (block.kind != plan::BlockKind::Work || block.start >= block.end) continue;
        const auto starts = local_wire_time(plan.day, plan.offset, block.start);
        const auto ends = local_wire_time(plan.day, plan.offset, block.end);
        if (!starts || !ends) return std::nullopt;
        if (!first) out += ',';
        first = false;
        ObjectWriter wire(out);
        append_json_string(wire.member("id"), block.id);
        append_json_string(wire.member("name"), block.name);
        append_json_string(wire.member("starts_at"), *starts);
        append_json_string(wire.member("ends_at"), *ends);
        append_json_string(wire.member("placement"), plan::placement_name(block.placement));
        std::string& pomodoro = wire.member("pomodoro");
        if (block.pomodoro) {
            ObjectWriter setting(pomodoro);
            setting.member("work_minutes") += std::to_string(block.pomodoro->work_minutes);
            setting.member("break_minutes") += std::to_string(block.pomodoro->break_minutes);
            setting.close();
        } else {
            pomodoro += "null";
        }
        wire.close();
    }
    out += ']';
    object.close();
    return out;
}

std::optional<std::string> break_upload_json(const store::Break& value) {
    const auto started = wire_time(value.started_at);
    if (!started) return std::nullopt;
    std::optional<std::string> ended;
    if (value.ended_at) {
        ended = wire_time(*value.ended_at);
        if (!ended) return std::nullopt;
    }
    std::string out;
    ObjectWriter object(out);
    append_json_string(object.member("started_at"), *started);
    write_optional_string(object.member("ended_at"), ended);
    object.close();
    return out;
}

std::expected<std::int64_t, api::ApiError> decode_discard_result(std::string_view body) {
    auto document = base::parse_strict(body);
    if (!document) return std::unexpected(api::ApiError::unexpected_response());
    auto field = api::record_field(*document, "seconds_removed", 0, 1);
    if (!field) return std::unexpected(api::ApiError::unexpected_response());
    auto seconds = api::read_json_i64(**field, "seconds_removed");
    if (!seconds) return std::unexpected(api::ApiError::unexpected_response());
    return *seconds;
}

void set_json_text(api::AgentRequest& request, std::string text) {
    request.set_json_text(std::move(text));
}

}  // namespace synchro

namespace synchro {
namespace {

// Reads exactly `count` decimal digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<base::DateTime> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    const auto y = digits(text, pos, 4);
    if (!y || !expect(text, pos, '-')) return std::nullopt;
    const auto mo = digits(text, pos, 2);
    if (!mo || !expect(text, pos, '-')) return std::nullopt;
    const auto d = digits(text, pos, 2);
    if (!d || pos >= text.size() || (text[pos] != 'T' && text[pos] != 't')) return std::nullopt;
    ++pos;
    const auto h = digits(text, pos, 2);
    if (!h || !expect(text, pos, ':')) return std::nullopt;
    const auto mi = digits(text, pos, 2);
    if (!mi || !expect(text, pos, ':')) return std::nullopt;
    const auto s = digits(text, pos, 2);
    if (!s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)},
                             day{static_cast<unsigned>(*d)}};
    if (!ymd.ok()) return std::nullopt;
    long long micros = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        long long scale = 100000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (scale > 0) micros += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
            ++count;
        }
        if (count == 0) return std::nullopt;
    }
    if (pos >= text.size()) return std::nullopt;
    minutes offset{0};
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const bool negative = text[pos] == '-';
        ++pos;
        const auto oh = digits(text, pos, 2);
        if (!oh || !expect(text, pos, ':')) return std::nullopt;
        const auto om = digits(text, pos, 2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        offset = minutes{*oh * 60 + *om};
        if (negative) offset = -offset;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    const auto local = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s};
    return base::DateTime{duration_cast<microseconds>((local - offset).time_since_epoch()) +
                          microseconds{micros}};
}

}  // namespace synchro
