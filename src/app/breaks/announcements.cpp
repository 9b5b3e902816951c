#include "app/breaks/announcements.h"

#include <fmt/format.h>

#include "app/notification.h"
#include "app/problems.h"
#include "app/status_changed.h"
#include "engine/engine.h"

namespace app {

namespace {

constexpr const char* kBreakOverTitle = "Break over";

// The local midnight of the plan's day as a UTC moment.
base::DateTime plan_midnight(const plan::StoredDayPlan& plan) {
    return base::DateTime{std::chrono::sys_days{plan.day}} - plan.offset;
}

}  // namespace

std::optional<ContinuingBlock> continuing_block(const std::vector<plan::StoredDayPlan>& plans,
                                                base::DateTime now) {
    for (const auto& plan : plans) {
        const base::DateTime midnight = plan_midnight(plan);
        for (const auto& block : plan.blocks) {
            if (block.kind != plan::BlockKind::Work) continue;
            const base::DateTime start = midnight + std::chrono::minutes{block.start};
            const base::DateTime end = midnight + std::chrono::minutes{block.end};
            if (start <= now && now < end) return ContinuingBlock{block.name, end, plan.offset};
        }
    }
    return std::nullopt;
}

std::string clock_text(base::DateTime moment, std::chrono::minutes offset) {
    const auto local = moment + offset;
    const auto time_of_day = local - std::chrono::floor<std::chrono::days>(local);
    const auto hour = std::chrono::floor<std::chrono::hours>(time_of_day).count();
    const auto minute = std::chrono::floor<std::chrono::minutes>(time_of_day).count() % 60;
    const auto twelve_hour = hour % 12 == 0 ? 12 : hour % 12;
    return fmt::format("{}:{:02} {}", twelve_hour, minute, hour < 12 ? "AM" : "PM");
}

std::string break_over_body(const std::optional<ContinuingBlock>& block) {
    if (!block) return "The timer is running.";
    return fmt::format("{} continues until {}. The timer is running.", block->name,
                       clock_text(block->end, block->offset));
}

void announce_break_over_resumed(App& app) {
    AppState& state = *app.state();
    const base::DateTime now = app.clock.now();
    if (auto plans = engine::day_plans_around(*state.engine, now)) {
        show_notification(app, kBreakOverTitle, break_over_body(continuing_block(*plans, now)));
    } else {
        record_problem(app, plans.error().user_text());
    }
    state.server.sync_wake->notify();
    emit_status_changed(app);
}

void announce_pomodoro_over(App& app) {
    show_notification(app, kBreakOverTitle, "Press Back to Work when you're ready.");
    emit_status_changed(app);
}

}  // namespace app
