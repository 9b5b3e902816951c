#pragma once
// What the agent reports to the organization's server outside the
// synchronisation: the capture status and the acceptance of the privacy
// notice. Both block on the network; call them from a task or loop thread.
#include <expected>
#include <string_view>

#include "api/client.h"
#include "api/error.h"

namespace api {

// PUT "/v1/agent/capture-status" with {"capture_status": status}, the status
// being "active", "no_permission" or "wayland_unsupported". Fails with the
// request's ApiError.
[[nodiscard]] std::expected<void, ApiError> send_capture_status(ApiClient& client,
                                                                std::string_view status);

// POST "/v1/agent/privacy-notice" with {"version": version}. Fails with the
// request's ApiError; a server without this notice answers the error detail
// "privacy_notice_outdated".
[[nodiscard]] std::expected<void, ApiError> send_privacy_notice_acceptance(
    ApiClient& client, std::string_view version);

}  // namespace api
