#pragma once
// The synchronisation loop: its timing decisions, one iteration (outbox
// clean-up, a round, the bookkeeping of its result, the server totals) and
// the loop that runs iterations and waits between them.
//
// The timing is pure: the delays are functions of the outcomes, and the
// loop reads time only through a Clock and waits only through a Waiter, so
// tests drive it on a fake clock without sleeping.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "api/client.h"
#include "base/clock.h"
#include "domain/enrollment.h"
#include "engine/engine.h"
#include "engine/totals.h"
#include "sync/round.h"

namespace synchro {

// The class of one iteration's result, which chooses the next delay.
struct SyncOutcome {
    enum class Kind { Failed, Finished, StoreFailed, DeviceRevoked };
    Kind kind = Kind::Finished;
    engine::Connection connection = engine::Connection::Online;  // Failed only

    static SyncOutcome failed(engine::Connection c) { return {Kind::Failed, c}; }
    static SyncOutcome finished() { return {Kind::Finished, engine::Connection::Online}; }
    static SyncOutcome store_failed() { return {Kind::StoreFailed, engine::Connection::Online}; }
    static SyncOutcome device_revoked() {
        return {Kind::DeviceRevoked, engine::Connection::Online};
    }
    bool operator==(const SyncOutcome&) const = default;
};

inline constexpr std::chrono::seconds kFirstDelay{30};

// The loop's own timing state: the failures in a row.
class LoopTiming {
  public:
    // The wait after an iteration with this outcome: a back-off by the
    // failures in a row (offline 15, 30 s; otherwise 15, 30, 60, 120 s),
    // 30 s after a finished iteration, 120 s after a local store failure,
    // 300 s for a revoked device. Every outcome but a failure resets the
    // count; both rows of the back-off share it.
    std::chrono::seconds next_delay(const SyncOutcome& outcome);
    [[nodiscard]] std::uint32_t consecutive_failures() const { return failures_; }

  private:
    std::uint32_t failures_ = 0;
};

// What the loop needs of the application around it.
class SyncHost : public RoundHooks {
  public:
    // A copy of the installed client; none when not enrolled.
    [[nodiscard]] virtual std::optional<api::ApiClient> current_client() = 0;
    // The server answered a request made for `asked` that the device is no
    // longer enrolled; answers whether it was marked revoked (false when a
    // re-enrollment replaced that enrollment meanwhile).
    virtual bool mark_device_revoked(const domain::EnrollmentAskedFor& asked) = 0;
    // Replaces the last problem text; none clears it.
    virtual void set_problem(std::optional<std::string> text) = 0;
    virtual void wake_sync() = 0;

    // The totals window shared with the front end's totals command.
    struct LastFetch {
        base::MonoTime at{};
        engine::TotalsRange window{};
        bool ok = false;
    };
    struct TotalsRequest {
        std::optional<engine::TotalsRange> requested;
        std::optional<LastFetch> last;
        bool refresh_requested = false;
    };
    // The window's record with the refresh flag taken (cleared); none when
    // its lock is poisoned.
    [[nodiscard]] virtual std::optional<TotalsRequest> take_totals_request() = 0;
    virtual void request_totals_refresh() = 0;
    virtual void record_totals_fetch(const LastFetch& fetch) = 0;
};

// What an iteration remembers for the next ones: the damaged rows already
// reported, so that each is reported once.
struct LoopMemory {
    std::set<std::pair<std::string, std::int64_t>> reported_damage;
};

// Whether the totals are due after a completed round; `waited` tells whether
// entries waited for upload before it.
[[nodiscard]] bool totals_due(const SyncHost::TotalsRequest& request, bool waited,
                              base::MonoTime now);

// The totals step after a completed round.
void update_server_totals(engine::Engine& engine, SyncHost& host, const base::Clock& clock,
                          bool waited);

// One pass: clean-up, the round under `sync_lock`, its bookkeeping, the
// totals. The caller sends "status-changed" and waits.
[[nodiscard]] SyncOutcome run_sync_iteration(engine::Engine& engine, SyncHost& host,
                                             const base::Clock& clock, std::mutex& sync_lock,
                                             LoopMemory& memory);

// How the loop waits: until the deadline on the clock's monotonic time, or
// until woken (a wake given while nobody waits ends the next wait at once).
class Waiter {
  public:
    virtual ~Waiter() = default;
    // True when woken rather than timed out.
    virtual bool wait_until(base::MonoTime deadline) = 0;
};

// Runs iterations until `stopping` answers true: the first after 30 s or
// the first wake, each followed by `after_iteration` ("status-changed") and
// a wait chosen by LoopTiming.
void drive_sync_loop(const base::Clock& clock, Waiter& waiter,
                     const std::function<SyncOutcome()>& iteration,
                     const std::function<void()>& after_iteration,
                     const std::function<bool()>& stopping);

}  // namespace synchro
