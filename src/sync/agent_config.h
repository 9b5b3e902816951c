#pragma once
// The configuration the organization's server gives this computer, written
// where the agent reads it: the enrollment's settings, the work minimum, the
// privacy-notice version and whether the organization's key has changed.
#include "api/config.h"
#include "engine/engine.h"

namespace synchro {

// What applying a configuration leaves to the caller to log.
struct AppliedConfig {
    // The server sent a privacy-notice version that is no date, and not the
    // same text as last time.
    bool new_invalid_notice_version = false;
};

// Writes what the configuration decides for this computer, enrolled as
// `enrollment` says. The store lock is taken first and the state lock
// inside it; both stay held through the transaction, so no reader sees the
// key flag and the enrollment row disagree. App-usage tracking ends (and
// what was recorded goes) when the server turns it off or its key changed.
[[nodiscard]] engine::Result<AppliedConfig> apply_agent_config(engine::Engine& engine,
                                                               const store::Enrollment& enrollment,
                                                               const api::AgentConfig& config);

}  // namespace synchro
