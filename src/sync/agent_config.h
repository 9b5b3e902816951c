#pragma once
// The configuration the organization's server gives this computer, written
// where the agent reads it: the enrollment's settings, the work minimum, the
// privacy-notice version and whether the organization's key has changed.
#include <string>

#include "api/client.h"
#include "api/config.h"
#include "domain/enrollment.h"
#include "engine/engine.h"

namespace synchro {

// The enrollment `client` speaks for; no device on a client without
// credentials.
[[nodiscard]] domain::EnrollmentAskedFor asked_for(const api::ApiClient& client);

// What applying a configuration leaves to the caller to log.
struct AppliedConfig {
    // The enrollment is no longer the one the configuration was asked for:
    // nothing was written.
    bool stale = false;
    // The server sent a privacy-notice version that is no date, and not the
    // same text as last time.
    bool new_invalid_notice_version = false;
};

// Writes what the configuration decides for this computer, when it is still
// enrolled as `asked` says (otherwise the answer is stale and nothing is
// written). The store lock is taken first and the state lock inside it;
// both stay held from the enrollment check through the transaction, so no
// re-enrollment slips in between and no reader sees the key flag and the
// enrollment row disagree. App-usage tracking ends (and what was recorded
// goes) when the server turns it off or its key changed.
[[nodiscard]] engine::Result<AppliedConfig> apply_agent_config(
    engine::Engine& engine, const domain::EnrollmentAskedFor& asked,
    const api::AgentConfig& config);

}  // namespace synchro
