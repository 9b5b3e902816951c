#pragma once
// What the core keeps for every feature that talks to the server: the installed
// API client and the synchronisation loop's wake-up and round lock.
#include <memory>
#include <mutex>

#include "app/state/api_slot.h"
#include "base/signal.h"

namespace app {

// The capture-status reports waiting for the network: one in flight, and at
// most one more asked for meanwhile.
struct CaptureReports {
    std::mutex mutex;
    bool in_flight = false;
    bool again = false;
};

struct ServerState {
    ApiSlot api;
    // Wakes the synchronisation loop; safe to notify from any thread.
    std::shared_ptr<base::Signal> sync_wake = std::make_shared<base::Signal>();
    // Held for the whole of a synchronisation round, and by anything that
    // must not run in the middle of one (deleting a sent screenshot).
    std::mutex sync_lock;
    CaptureReports capture_reports;
};

}  // namespace app
