#include "app/loop.h"

namespace app {

bool wait_until_due(const base::Clock& clock, base::Signal& wake, base::MonoTime due) {
    const auto remaining = due - clock.monotonic();
    if (remaining <= base::MonoTime::duration::zero()) return wake.take();
    return wake.wait_until(std::chrono::steady_clock::now() + remaining);
}

void run_periodic(const base::Clock& clock, LoopControl& control, base::MonoTime first_due,
                  const std::function<base::MonoTime(base::MonoTime due)>& tick) {
    base::MonoTime due = first_due;
    while (!control.stopping) {
        if (clock.monotonic() >= due) {
            due = tick(due);
            continue;
        }
        (void)wait_until_due(clock, control.wake, due);
    }
}

}  // namespace app
