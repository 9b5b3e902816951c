#include "api/agent_reports.h"

#include "base/json_text.h"
#include "base/ordered_json.h"

namespace api {

namespace {

std::expected<void, ApiError> send_json(ApiClient& client, Method method, std::string_view path,
                                        const base::OrderedJson& body) {
    AgentRequest request = agent_request(client, method, path);
    request.set_json_text(base::json_text(body));
    auto sent = send_agent_request(client, std::move(request));
    if (!sent) return std::unexpected(std::move(sent.error()));
    return {};
}

}  // namespace

std::expected<void, ApiError> send_capture_status(ApiClient& client, std::string_view status) {
    return send_json(client, Method::Put, "/v1/agent/capture-status",
                     base::OrderedJson{{"capture_status", status}});
}

std::expected<void, ApiError> send_privacy_notice_acceptance(ApiClient& client,
                                                             std::string_view version) {
    return send_json(client, Method::Post, "/v1/agent/privacy-notice",
                     base::OrderedJson{{"version", version}});
}

}  // namespace api
