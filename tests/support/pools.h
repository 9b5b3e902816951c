#pragma once
// Waiting for the application's pools: the runtime, the network pool and the
// desk pool.
#include "app/state.h"

namespace support {

// Returns once no task of any pool is queued or running. A task on one pool
// may spawn work on another (a network command's timer follow-up goes to the
// runtime, a runtime task's report to the network pool), so the pools are
// drained in turn, and again, as often as such a chain is long here.
inline void wait_for_pools(app::App& app) {
    for (int pass = 0; pass < 3; ++pass) {
        app.runtime.wait_idle();
        app.network.wait_idle();
        app.desk.wait_idle();
    }
}

}  // namespace support
