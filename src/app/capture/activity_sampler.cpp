#include "app/capture/activity_sampler.h"

#include "app/problems.h"
#include "app/windows/popover.h"
#include "base/task_pool.h"
#include "engine/app_usage_summary.h"
#include "engine/engine.h"

namespace app {

namespace {

// Asked again after the slow part: the member may have paused meanwhile.
bool still_sampling(App& app) {
    auto should = engine::should_sample_app_usage(*app.state()->engine);
    if (!should) {
        record_problem(app, should.error().user_text());
        return false;
    }
    return *should;
}

// A task that failed, or a runtime that took no more, counts as no name.
std::optional<std::string> front_app_on_worker(App& app) {
    return base::run_and_wait(app.runtime, app.state()->capture.front_app).value_or(std::nullopt);
}

}  // namespace

base::MonoTime next_sample_due(base::MonoTime due, base::MonoTime now) {
    const base::MonoTime next = due + kSamplePeriod;
    return next > now ? next : now + kSamplePeriod;
}

void sample_app_usage(App& app, const IdleSecondsReader& idle) {
    if (!still_sampling(app)) return;
    std::optional<std::string> name = front_app_on_worker(app);
    if (popover_is_visible(app)) name.reset();
    const base::MonoTime now = app.clock.monotonic();
    const std::chrono::seconds idle_for{idle().value_or(0)};
    if (!still_sampling(app)) return;

    engine::Engine& engine = *app.state()->engine;
    if (auto recorded = engine::record_app_sample(engine, now, idle_for, name); !recorded) {
        record_problem(app, recorded.error().user_text());
    }
}

std::shared_ptr<LoopControl> spawn_activity_sampler(App& app) {
    return spawn_loop<LoopControl>([&app](LoopControl& control) {
        const IdleSecondsReader idle = app.state()->capture.idle_seconds;
        run_periodic(app.clock, control, app.clock.monotonic(), [&](base::MonoTime due) {
            sample_app_usage(app, idle);
            return next_sample_due(due, app.clock.monotonic());
        });
    });
}

}  // namespace app
