#pragma once
// The one way the agent's long-lived loops (tick, synchronisation, settings
// refresh) are scheduled: each runs on a detached thread of its own, does its
// work when it is due on the application clock, and in between sleeps on a
// wake-up signal that a stop request or new work also sets.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "base/clock.h"
#include "base/signal.h"

namespace app {

// What a periodic loop sleeps on: a wake-up and a stop request.
struct LoopControl {
    base::Signal wake;
    std::atomic<bool> stopping{false};
    void request_stop() {
        stopping = true;
        wake.notify();
    }
};

// Sleeps until `due` on the clock's monotonic time or until `wake` is set,
// whichever comes first; answers whether a wake-up ended the wait. The wait
// runs on the real steady clock for the time the clock says is left, so a
// fake clock in tests only decides what is due, never how long anything
// sleeps. A deadline already passed only takes a pending wake-up.
bool wait_until_due(const base::Clock& clock, base::Signal& wake, base::MonoTime due);

// Runs `tick` whenever it is due, from `first_due` on, until `control` asks
// to stop. `tick` gets the moment it was due at and answers the next one;
// a wake-up only re-checks the clock and the stop request.
void run_periodic(const base::Clock& clock, LoopControl& control, base::MonoTime first_due,
                  const std::function<base::MonoTime(base::MonoTime due)>& tick);

// Starts `body` with a control of its own on a detached thread, for the life
// of the process; the answer lets the caller stop it.
template <class Control>
std::shared_ptr<Control> spawn_loop(std::function<void(Control&)> body) {
    auto control = std::make_shared<Control>();
    std::thread([control, body = std::move(body)] { body(*control); }).detach();
    return control;
}

}  // namespace app
