#include "plan/today.h"

#include <algorithm>

namespace plan {

namespace {

using namespace std::chrono;

}  // namespace

LoggedSeconds logged_seconds_by_block(const Blocks& blocks, year_month_day day, minutes offset,
                                      const std::vector<EntrySpan>& entries) {
    LoggedSeconds out;
    const base::DateTime midnight = base::DateTime{sys_days{day}} - offset;
    for (const Block& block : blocks) {
        if (block.kind != BlockKind::Work) continue;
        const base::DateTime start = midnight + minutes{block.start};
        const base::DateTime end = midnight + minutes{block.end};
        std::int64_t sum = 0;
        for (const auto& [entry_start, entry_end] : entries) {
            const auto overlap = std::min(end, entry_end) - std::max(start, entry_start);
            // duration_cast truncates toward zero, as the sum wants.
            const auto whole = duration_cast<seconds>(overlap).count();
            if (whole >= 1) sum += whole;
        }
        out.insert_or_assign(block.id, sum);
    }
    return out;
}

std::optional<Blocks> replace_break_block_with_work(const Blocks& blocks, std::uint32_t minute,
                                                    std::string new_id) {
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& block) {
        return block.kind != BlockKind::Work && block.start <= minute && minute < block.end;
    });
    if (found == blocks.end()) return std::nullopt;
    const Block& cut = *found;

    Blocks out;
    out.reserve(blocks.size() + 1);
    for (const Block& block : blocks) {
        if (block.id != cut.id) out.push_back(block);
    }
    if (cut.start < minute) {
        Block kept = cut;
        kept.end = minute;
        kept.shortened = true;
        out.push_back(std::move(kept));
    }
    Block work;
    work.id = std::move(new_id);
    work.name = "Work";
    work.kind = BlockKind::Work;
    work.start = minute;
    work.end = cut.end;
    work.placement = Placement::Flexible;
    out.push_back(std::move(work));
    sort_blocks_by_start(out);
    return out;
}

base::OrderedJson today_plan_json(const TodayPlan& today) {
    base::OrderedJson object = base::OrderedJson::object();
    json_field_blocks(object, today.plan.blocks);
    object["routineId"] = today.plan.routine_id ? base::OrderedJson(*today.plan.routine_id)
                                                : base::OrderedJson(nullptr);
    object["edited"] = today.plan.edited;
    if (today.open_break) {
        base::OrderedJson open = base::OrderedJson::object();
        open["kind"] = std::string(today.open_break->kind);
        open["startedAtMs"] = today.open_break->started_at_ms;
        open["endsAtMs"] = today.open_break->ends_at_ms;
        object["openBreak"] = std::move(open);
    } else {
        object["openBreak"] = nullptr;
    }
    if (today.minimum) {
        base::OrderedJson minimum = base::OrderedJson::object();
        minimum["mode"] = today.minimum->mode == domain::WorkMinimum::Mode::Week ? "week" : "day";
        minimum["minutes"] = today.minimum->minutes;
        minimum["workDays"] = today.minimum->work_days;
        object["minimum"] = std::move(minimum);
    } else {
        object["minimum"] = nullptr;
    }
    object["noticeAccepted"] = today.notice_accepted;
    object["breakSecondsToday"] = today.break_seconds_today;
    base::OrderedJson logged = base::OrderedJson::object();
    for (const auto& [id, seconds] : today.logged_seconds) logged[id] = seconds;
    object["loggedSeconds"] = std::move(logged);
    return object;
}

}  // namespace plan
