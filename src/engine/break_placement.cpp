#include "engine/break_placement.h"

#include <algorithm>

#include "base/uuid.h"
#include "engine/store_access.h"
#include "store/day_plans.h"

namespace engine {

namespace {

using plan::Block;
using plan::BlockKind;
using plan::Blocks;
using plan::Placement;

constexpr std::uint64_t kDayMinutes = 1440;

bool is_fixed_work(const Block& block) {
    return block.kind == BlockKind::Work && block.placement == Placement::Fixed;
}

std::uint32_t saturated(std::uint64_t minutes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(minutes, UINT32_MAX));
}

}  // namespace

PlanResult<LoadedDayPlan> read_day_plan(Engine& engine, const plan::LocalDay& local) {
    const auto day = plan::parse_day(local.day);
    if (!day) return std::unexpected(PlanError::InvalidDay);
    {
        auto db = TRY(lock_plan_store(engine));
        if (auto stored = TRY(store::query_day_plan(*db, *day))) {
            return LoadedDayPlan{std::move(*stored), false};
        }
    }
    std::vector<plan::Routine> routines;
    {
        auto db = TRY(lock_plan_store(engine));
        routines = TRY(store::query_routines(*db));
    }
    if (local.weekday >= 7) return std::unexpected(PlanError::InvalidWeekday);
    const auto routine =
        std::find_if(routines.begin(), routines.end(),
                     [&](const plan::Routine& r) { return r.covers(local.weekday); });
    if (routine == routines.end()) return LoadedDayPlan{};
    if (!plan::offset_from_minutes(local.offset_minutes)) {
        return std::unexpected(PlanError::InvalidOffset);
    }
    return LoadedDayPlan{plan::DayPlan{routine->blocks, routine->id, false}, true};
}

PlanResult<plan::DayPlan> load_day_plan(Engine& engine, const plan::LocalDay& local) {
    auto loaded = TRY(read_day_plan(engine, local));
    if (loaded.from_unstored_routine) {
        // read_day_plan has checked the day and the offset already.
        TRY(store_day_plan_locked(
            engine, *plan::parse_day(local.day), *plan::offset_from_minutes(local.offset_minutes),
            loaded.plan.blocks, plan::PlanOrigin::from_routine(*loaded.plan.routine_id)));
    }
    return std::move(loaded.plan);
}

PlanResult<void> store_day_plan_locked(Engine& engine, std::chrono::year_month_day day,
                                       std::chrono::minutes offset, const plan::Blocks& blocks,
                                       const plan::PlanOrigin& origin) {
    auto db = TRY(lock_plan_store(engine));
    TRY(store::upsert_day_plan(*db, day, offset, blocks, origin));
    return {};
}

Reflow reflow_after_break(const Blocks& blocks, std::uint32_t cursor_start) {
    Blocks fixed;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(fixed), is_fixed_work);
    Reflow out;
    std::uint64_t cursor = cursor_start;
    for (const Block& block : blocks) {
        if (block.kind != BlockKind::Work) {
            Block moved = block;
            if (cursor > block.start) {
                moved.start = saturated(cursor);
                moved.shortened = true;
            }
            if (moved.start < moved.end) out.blocks.push_back(std::move(moved));
            continue;
        }
        if (block.placement == Placement::Fixed) {
            out.blocks.push_back(block);
            cursor = std::max<std::uint64_t>(cursor, block.end);
            continue;
        }
        const std::uint64_t s = std::max<std::uint64_t>(cursor, block.start);
        const std::uint64_t length = block.end > block.start ? block.end - block.start : 0;
        std::uint64_t e = std::min(s + length, kDayMinutes);
        bool limited = false;
        std::uint64_t first_fixed_start = UINT64_MAX;
        for (const Block& f : fixed) {
            if (f.end > s && f.start < e) {
                limited = true;
                first_fixed_start = std::min<std::uint64_t>(first_fixed_start, f.start);
            }
        }
        if (limited) {
            out.trimmed_by_fixed = true;
            e = first_fixed_start;
        }
        if (e <= s) continue;
        Block moved = block;
        moved.start = saturated(s);
        moved.end = saturated(e);
        moved.placement = Placement::Flexible;
        out.blocks.push_back(std::move(moved));
        cursor = e;
    }
    return out;
}

std::optional<BreakPlacement> place_break_block(const Blocks& blocks, std::uint32_t minute,
                                                BlockKind kind, std::uint32_t minutes) {
    if (minutes == 0 || static_cast<std::uint64_t>(minute) + minutes > kDayMinutes ||
        kind == BlockKind::Work) {
        return std::nullopt;
    }
    const auto interrupted_it = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) {
        return b.kind == BlockKind::Work && b.start <= minute && minute < b.end;
    });
    if (interrupted_it == blocks.end()) return std::nullopt;
    const Block& interrupted = *interrupted_it;

    BreakPlacement out;
    std::uint32_t break_end = minute + minutes;
    for (const Block& b : blocks) {
        // Strictly smaller: of two fixed blocks with the same start, the
        // first in list order ends the break.
        if (is_fixed_work(b) && minute < b.start && b.start < break_end) {
            break_end = b.start;
            out.ends_at_fixed = b;
        }
    }

    Blocks before;
    Blocks after;
    for (const Block& b : blocks) {
        if (b.id == interrupted.id) continue;
        (b.start < minute ? before : after).push_back(b);
    }
    plan::sort_blocks_by_start(after);

    Block second = interrupted;
    second.id = base::new_uuid_v4();
    second.kind = BlockKind::Work;
    second.start = break_end;
    second.end = saturated(static_cast<std::uint64_t>(break_end) + (interrupted.end - minute));
    second.placement = Placement::Flexible;
    second.part = plan::BlockPart::Second;

    Blocks reflow_input{second};
    reflow_input.insert(reflow_input.end(), after.begin(), after.end());
    Reflow placed = reflow_after_break(reflow_input, break_end);
    out.trimmed_by_fixed = placed.trimmed_by_fixed;
    const auto resumes = std::find_if(placed.blocks.begin(), placed.blocks.end(),
                                      [&](const Block& b) { return b.id == second.id; });
    if (resumes != placed.blocks.end()) out.resumes = *resumes;

    out.break_block = Block{.id = base::new_uuid_v4(),
                            .name = kind == BlockKind::Meal ? "Meal" : "Personal",
                            .kind = kind,
                            .start = minute,
                            .end = break_end,
                            .placement = Placement::Flexible,
                            .pomodoro = std::nullopt,
                            .part = std::nullopt,
                            .shortened = false};

    out.blocks = std::move(before);
    if (interrupted.start < minute) {
        Block first = interrupted;
        first.end = minute;
        first.part = plan::BlockPart::First;
        out.blocks.push_back(std::move(first));
    }
    out.blocks.push_back(out.break_block);
    out.blocks.insert(out.blocks.end(), placed.blocks.begin(), placed.blocks.end());
    plan::sort_blocks_by_start(out.blocks);
    return out;
}

base::OrderedJson break_preview(const BreakPlacement& placement) {
    const auto optional_block = [](const std::optional<Block>& block) {
        return block ? plan::block_json(*block) : base::OrderedJson(nullptr);
    };
    base::OrderedJson object = base::OrderedJson::object();
    plan::json_field_blocks(object, placement.blocks);
    object["breakBlock"] = plan::block_json(placement.break_block);
    object["resumes"] = optional_block(placement.resumes);
    object["trimmedByFixed"] = placement.trimmed_by_fixed;
    object["endsAtFixed"] = optional_block(placement.ends_at_fixed);
    return object;
}

}  // namespace engine
