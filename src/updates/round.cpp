#include "updates/round.h"

#include "base/try.h"
#include "updates/install.h"
#include "updates/version.h"

namespace updates {
namespace {

using engine::UpdateReadiness;

enum class Outcome { None, Reinstall, Keep, Hold };

struct Checked {
    Outcome outcome = Outcome::None;
    std::optional<HeldUpdate> update;
};

// A check that failed, named by its failure code.
struct CheckFailure {
    std::string_view code;
};

std::string_view code_of(FetchProblem problem) {
    switch (problem) {
        case FetchProblem::Failed:
            return "update_check_failed";
        case FetchProblem::TooLarge:
            return "update_too_large";
        case FetchProblem::TimedOut:
            return "update_timed_out";
    }
    return "update_check_failed";
}

std::expected<Checked, CheckFailure> check(const std::string& server,
                                           const std::optional<HeldUpdate>& held,
                                           const UpdaterConfig& config) {
    const auto manifest_url = update_manifest_url(server);
    if (!manifest_url) return std::unexpected(CheckFailure{"update_server_insecure"});
    const auto fetched = fetch_manifest(*manifest_url, config.fetch);
    if (!fetched) return std::unexpected(CheckFailure{code_of(fetched.error())});
    const auto& manifest = *fetched;
    if (!manifest || !is_newer_version(manifest->version, config.running_version)) {
        return Checked{Outcome::None, std::nullopt};
    }
    if (!same_update_endpoint(server, manifest->url)) {
        return std::unexpected(CheckFailure{"update_untrusted_download"});
    }
    if (!config.executable) return Checked{Outcome::Reinstall, std::nullopt};
    if (held && held->version == manifest->version) return Checked{Outcome::Keep, std::nullopt};
    if (manifest->size > config.limits.largest) {
        return std::unexpected(CheckFailure{"update_too_large"});
    }
    auto package = download_package(manifest->url, manifest->size, config.fetch, config.limits);
    if (!package) return std::unexpected(CheckFailure{code_of(package.error())});
    if (!verify_minisign(package->bytes(), manifest->signature, config.key, manifest->version)) {
        return std::unexpected(CheckFailure{"update_signature_rejected"});
    }
    return Checked{Outcome::Hold, HeldUpdate{manifest->version, manifest->url, std::move(*package),
                                             manifest->signature, server}};
}

std::expected<void, engine::EngineError> install_step(UpdateSchedule& schedule, UpdateHost& host,
                                                      const UpdaterConfig& config,
                                                      const base::Clock& clock) {
    if (!schedule.held || host.popover_visible()) return {};
    if (!TRY(host.begin_installing())) return {};
    const auto server = host.enrolled_server();
    if (!server) {
        host.clear_installing();
        return std::unexpected(server.error());
    }
    if (!*server || schedule.held->server != **server || !config.executable) {
        host.clear_installing();
        return {};
    }
    HeldUpdate update = std::move(*schedule.held);
    schedule.held.reset();
    host.report_failure("update_installing");
    const auto installed = install_package(
        {update.package.bytes(), update.signature, update.version}, config.key, *config.executable);
    if (installed) {
        host.restart(*config.executable);
    } else if (installed.error() == InstallProblem::SignatureRejected) {
        host.report_failure("update_signature_rejected");
    }
    // The restart returns only when it failed; either way the package is gone.
    host.report_failure("update_install_failed");
    schedule.next_check = clock.monotonic() + kAfterCompletedCheck;
    const auto reset = host.set_readiness(UpdateReadiness::None);
    host.clear_installing();
    return reset;
}

}  // namespace

std::expected<void, engine::EngineError> run_update_round(UpdateSchedule& schedule,
                                                          UpdateHost& host,
                                                          const UpdaterConfig& config,
                                                          const base::Clock& clock) {
    const std::optional<std::string> server = TRY(host.enrolled_server());
    if (!server) {
        schedule.server.reset();
        schedule.next_check.reset();
        schedule.held.reset();
        return host.set_readiness(UpdateReadiness::None);
    }
    if (schedule.held && schedule.held->server != *server) {
        schedule.held.reset();
        TRY(host.set_readiness(UpdateReadiness::None));
    }
    if (schedule.server != *server) {
        schedule.server = *server;
        schedule.next_check.reset();
    }
    const auto now = clock.monotonic();
    if (schedule.next_check && now < *schedule.next_check) {
        return install_step(schedule, host, config, clock);
    }

    auto checked = check(*server, schedule.held, config);
    if (!checked) {
        schedule.next_check = now + kAfterFailedCheck;
        host.report_failure(checked.error().code);
        host.status_changed();
        return install_step(schedule, host, config, clock);
    }
    schedule.next_check = now + kAfterCompletedCheck;
    switch (checked->outcome) {
        case Outcome::None:
            schedule.held.reset();
            TRY(host.set_readiness(UpdateReadiness::None));
            break;
        case Outcome::Reinstall:
            schedule.held.reset();
            TRY(host.set_readiness(UpdateReadiness::Reinstall));
            break;
        case Outcome::Keep:
            break;
        case Outcome::Hold:
            schedule.held = std::move(checked->update);
            TRY(host.set_readiness(UpdateReadiness::ReadyAndHeld));
            break;
    }
    host.status_changed();
    return install_step(schedule, host, config, clock);
}

}  // namespace updates
