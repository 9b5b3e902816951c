#pragma once
// The totals the front end asked for last, which the synchronisation loop
// fetches from the server, and the loop's record of its last fetch.
#include <optional>

#include "base/clock.h"
#include "base/guarded.h"
#include "engine/totals.h"

namespace app {

// One fetch of the server totals, as the synchronisation loop records it.
struct TotalsAttempt {
    base::MonoTime moment{};
    engine::TotalsRange window{};
    bool succeeded = false;
};

struct TotalsWindowRecord {
    // Written by the synchronisation loop after each fetch attempt.
    std::optional<TotalsAttempt> last_attempt;
    // Written by agent_totals; never cleared once set.
    std::optional<engine::TotalsRange> requested;
    // Set by request_totals_refresh, read and cleared by the loop.
    bool refresh_requested = false;
};

// Every helper takes the one lock; a poisoned lock makes the setters do
// nothing and the readers answer as if nothing were recorded, so the totals
// never fail a command or the loop.
struct TotalsWindow {
    base::Guarded<TotalsWindowRecord> record;
};

// Forgets the last attempt, so that the next round fetches again; called
// whenever the agent API client changes.
inline void reset_totals_window(TotalsWindow& window) {
    if (auto record = window.record.lock()) (*record)->last_attempt.reset();
}

// Lets the next fetch come sooner; called when the popover is shown and by
// the synchronisation loop when a fetch had to wait.
inline void request_totals_refresh(TotalsWindow& window) {
    if (auto record = window.record.lock()) (*record)->refresh_requested = true;
}

// Records the window agent_totals was asked for.
inline void request_totals_window(TotalsWindow& window, const engine::TotalsRange& range) {
    if (auto record = window.record.lock()) (*record)->requested = range;
}

// Whether the last fetch succeeded; false when none is recorded.
[[nodiscard]] inline bool last_totals_fetch_succeeded(TotalsWindow& window) {
    auto record = window.record.lock();
    return record && (*record)->last_attempt && (*record)->last_attempt->succeeded;
}

// For the synchronisation loop: records a fetch attempt.
inline void record_totals_attempt(TotalsWindow& window, const TotalsAttempt& attempt) {
    if (auto record = window.record.lock()) (*record)->last_attempt = attempt;
}

// For the synchronisation loop, after each round: the record as it stands,
// with the refresh flag cleared in the same stretch under the lock. None
// when the lock is poisoned.
[[nodiscard]] inline std::optional<TotalsWindowRecord> take_totals_request(TotalsWindow& window) {
    auto record = window.record.lock();
    if (!record) return std::nullopt;
    TotalsWindowRecord taken = **record;
    (*record)->refresh_requested = false;
    return taken;
}

}  // namespace app
