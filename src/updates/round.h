#pragma once
// One update round, run every 5 s by the update loop: check the server's
// manifest when a check is due, download and verify an offered package and
// hold it, and install the held package once nothing would be disturbed.
// What a round needs of the agent comes through UpdateHost, so that the
// decisions are tested on a fake clock against the fake server.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/secret_buffer.h"
#include "engine/engine_state.h"
#include "engine/errors.h"
#include "updates/fetch.h"
#include "updates/minisign.h"

namespace updates {

inline constexpr std::chrono::seconds kRoundInterval{5};
inline constexpr std::chrono::seconds kAfterCompletedCheck{21'600};
inline constexpr std::chrono::seconds kAfterFailedCheck{900};

// A verified package waiting to be installed.
struct HeldUpdate {
    std::string version;
    std::string url;
    base::SecretBuffer package;
    std::string signature;  // as the manifest gave it, checked again at installation
    std::string server;     // the enrollment's server text it was fetched for
};

// Kept by the loop from round to round, owned by it alone.
struct UpdateSchedule {
    std::optional<std::string> server;
    std::optional<base::MonoTime> next_check;
    std::optional<HeldUpdate> held;
};

// The agent as a round sees it.
class UpdateHost {
  public:
    virtual ~UpdateHost() = default;
    // The enrolled server's address text; none when not enrolled or revoked.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, engine::EngineError>
    enrolled_server() = 0;
    [[nodiscard]] virtual std::expected<void, engine::EngineError> set_readiness(
        engine::UpdateReadiness readiness) = 0;
    [[nodiscard]] virtual bool popover_visible() = 0;
    // Under the store and engine-state locks: when no entry runs, no
    // installation is under way, no operation is in progress and the note
    // has no unsaved text, sets the installing flag and answers true.
    [[nodiscard]] virtual std::expected<bool, engine::EngineError> begin_installing() = 0;
    virtual void clear_installing() = 0;
    virtual void report_failure(std::string_view code) = 0;
    virtual void status_changed() = 0;
    // Replaces the process with the new executable; returns only on failure.
    virtual void restart(const std::filesystem::path& executable) = 0;
};

struct UpdaterConfig {
    MinisignKey key;
    std::string running_version;
    // None when the running executable cannot be found, or may not be
    // replaced: an offered update then asks the member to reinstall.
    std::optional<std::filesystem::path> executable;
    FetchSettings fetch;
    DownloadLimits limits;
};

// One round. Its errors are the agent's own (reading the enrollment, the
// locks, the readiness); failures of a check are reported by their codes.
[[nodiscard]] std::expected<void, engine::EngineError> run_update_round(UpdateSchedule& schedule,
                                                                        UpdateHost& host,
                                                                        const UpdaterConfig& config,
                                                                        const base::Clock& clock);

}  // namespace updates
