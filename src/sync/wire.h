#pragma once
// The JSON forms the synchronisation round sends and reads.
//
// Request bodies are written as text, compactly and with their members in
// the fixed order the server's API gives them; nlohmann's own objects would
// sort the keys. A writer answers none when a value cannot
// be put into its wire form (a time outside the years 0000 to 9999); the
// round treats that as a damaged local row, never as a network failure.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/client.h"
#include "api/error.h"
#include "base/time.h"
#include "domain/break.h"
#include "domain/time_entry.h"
#include "plan/day.h"
#include "store/breaks.h"
#include "store/day_plans.h"
#include "store/rows.h"

namespace synchro {

// The code a rejection reason is stored and reported with.
using domain::rejection_code;
// The reason a refused upload is stored with: the refusal's code when it is
// one of the first eight, "other" for any other code and any other error.
[[nodiscard]] domain::RejectionReason rejection_reason_of(const api::ApiError& error);

// {"revision","started_at","ended_at","is_running","note"[,"app_usage"]}.
[[nodiscard]] std::optional<std::string> time_entry_upload_json(const domain::TimeEntry& entry);
// {"entry_id","revision","started_at","ended_at","note","reason"}.
[[nodiscard]] std::optional<std::string> rejected_entry_report_json(
    const domain::RejectedEntry& rejected);
// {"id","time_entry_id","captured_at","screen_count"}.
[[nodiscard]] std::optional<std::string> screenshot_metadata_json(const store::OutboxShot& shot);
// {"day","blocks":[{"id","name","starts_at","ends_at","placement","pomodoro"}…]}: the work
// blocks whose start lies before their end, at the plan's UTC offset; none for an
// offset of a day or more, which RFC 3339 cannot carry.
[[nodiscard]] std::optional<std::string> day_plan_upload_json(const plan::StoredDayPlan& plan);
// {"started_at","ended_at"}; ended_at null while the break is open.
[[nodiscard]] std::optional<std::string> break_upload_json(const domain::Break& value);

// The answer to a posted discard: {"seconds_removed": n} or [n];
// UnexpectedResponse for anything else.
[[nodiscard]] std::expected<std::int64_t, api::ApiError> decode_discard_result(
    std::string_view body);

// Puts a JSON text written by the functions above into the request as its
// "application/json" body, keeping its member order.
void set_json_text(api::AgentRequest& request, std::string_view text);

// A JSON string of the text, escaped as nlohmann escapes it.
void append_json_string(std::string& out, std::string_view text);

}  // namespace synchro
