#include "sync/wire.h"

#include <array>
#include <chrono>
#include <nlohmann/json.hpp>

#include "api/json_records.h"
#include "base/base64.h"
#include "base/json_text.h"
#include "base/strict_json.h"
#include "plan/wire.h"
#include "sync/wire_time.h"

namespace synchro {
namespace {

using base::OrderedJson;

// A text, or null when there is none.
OrderedJson optional_string(const std::optional<std::string>& text) {
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += base::json_text(OrderedJson(std::string(text)));
}

domain::RejectionReason rejection_reason_of(const api::ApiError& error) {
    const api::ErrorDetail* detail = error.detail();
    if (detail == nullptr) return domain::RejectionReason::Other;
    return domain::rejection_reason_from_code(detail->code);
}

std::optional<std::string> time_entry_upload_json(const domain::TimeEntry& entry) {
    const auto started = wire_time(entry.started_at);
    const auto ended = wire_time(entry.ended_at);
    if (!started || !ended) return std::nullopt;
    OrderedJson object = OrderedJson::object();
    object["revision"] = entry.revision;
    object["started_at"] = *started;
    object["ended_at"] = *ended;
    object["is_running"] = entry.running;
    object["note"] = optional_string(entry.note);
    if (entry.app_usage) object["app_usage"] = base::encode_base64(*entry.app_usage);
    return base::json_text(object);
}

std::optional<std::string> rejected_entry_report_json(const domain::RejectedEntry& rejected) {
    const domain::TimeEntry& entry = rejected.entry;
    const auto started = wire_time(entry.started_at);
    const auto ended = wire_time(entry.ended_at);
    if (!started || !ended) return std::nullopt;
    OrderedJson object = OrderedJson::object();
    object["entry_id"] = entry.id;
    object["revision"] = entry.revision;
    object["started_at"] = *started;
    object["ended_at"] = *ended;
    object["note"] = optional_string(entry.note);
    object["reason"] = std::string(rejection_code(rejected.reason));
    return base::json_text(object);
}

std::optional<std::string> screenshot_metadata_json(const store::OutboxShot& shot) {
    const auto captured = wire_time(shot.captured_at);
    if (!captured) return std::nullopt;
    OrderedJson object = OrderedJson::object();
    object["id"] = shot.id;
    object["time_entry_id"] = shot.time_entry_id;
    object["captured_at"] = *captured;
    object["screen_count"] = shot.screen_count;
    return base::json_text(object);
}

std::optional<std::string> day_plan_upload_json(const plan::StoredDayPlan& plan) {
    return plan::day_plan_upload_text(plan.day, plan.offset, plan.blocks);
}

std::optional<std::string> break_upload_json(const domain::Break& value) {
    const auto started = wire_time(value.started_at);
    if (!started) return std::nullopt;
    std::optional<std::string> ended;
    if (value.ended_at) {
        ended = wire_time(*value.ended_at);
        if (!ended) return std::nullopt;
    }
    OrderedJson object = OrderedJson::object();
    object["started_at"] = *started;
    object["ended_at"] = optional_string(ended);
    return base::json_text(object);
}

std::expected<std::int64_t, api::ApiError> decode_discard_result(std::string_view body) {
    auto document = base::parse_strict(body);
    if (!document) return std::unexpected(api::ApiError::unexpected_response());
    auto field = api::record_field(*document, "seconds_removed", 0, 1);
    if (!field) return std::unexpected(api::ApiError::unexpected_response());
    auto seconds = base::as_i64(**field, "seconds_removed");
    if (!seconds) return std::unexpected(api::ApiError::unexpected_response());
    return *seconds;
}

void set_json_text(api::AgentRequest& request, std::string_view text) {
    request.set_json_text(text);
}

}  // namespace synchro
