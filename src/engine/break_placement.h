#pragma once
// The day's plan as the break commands use it, and how a meal or personal
// break is fitted into it: the work block in progress is split around a new
// break block, the break is cut short where a fixed work block starts, and
// the later blocks move so that the interrupted work continues afterwards.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "plan/blocks.h"
#include "plan/day.h"

namespace engine {

// The plan of a local day: the stored plan; else the blocks of the first
// routine (in name order) for its weekday, stored at once as the day's plan;
// else an empty plan. Fails with "the day is not a valid date", "the day of
// the week is not valid" (no stored plan only), "the time zone offset is not
// valid" (a routine supplies the day only), "the local database lock is
// poisoned" or the store's texts; nothing is stored after a failure.
[[nodiscard]] PlanResult<plan::DayPlan> load_day_plan(Engine& engine, const plan::LocalDay& local);

// As load_day_plan, but a plan drawn from a routine is handed back unstored,
// with the routine's id, for a caller that stores the day only once its own
// step has succeeded.
struct LoadedDayPlan {
    plan::DayPlan plan;
    bool from_unstored_routine = false;
};
[[nodiscard]] PlanResult<LoadedDayPlan> read_day_plan(Engine& engine, const plan::LocalDay& local);

// Takes the store lock for one upsert of the day's plan.
[[nodiscard]] PlanResult<void> store_day_plan_locked(Engine& engine,
                                                     std::chrono::year_month_day day,
                                                     std::chrono::minutes offset,
                                                     const plan::Blocks& blocks,
                                                     const plan::PlanOrigin& origin);

struct BreakPlacement {
    plan::Blocks blocks;  // the whole new plan
    plan::Block break_block;
    // The rest of the interrupted block after the break; none when nothing of
    // it could be placed.
    std::optional<plan::Block> resumes;
    // A fixed work block shortened or removed a work block moved after the break.
    bool trimmed_by_fixed = false;
    // The fixed work block at whose start the break was cut short.
    std::optional<plan::Block> ends_at_fixed;
};

// The plan with a break of `minutes` taken at `minute`; none for a work
// kind, a zero length, a break running past the day's end, or no work block
// in progress. Pure apart from drawing the two new identifiers.
[[nodiscard]] std::optional<BreakPlacement> place_break_block(const plan::Blocks& blocks,
                                                              std::uint32_t minute,
                                                              plan::BlockKind kind,
                                                              std::uint32_t minutes);

// Moves blocks forward from the cursor in their given order; answers the kept
// blocks and whether a fixed work block trimmed a moved one.
struct Reflow {
    plan::Blocks blocks;
    bool trimmed_by_fixed = false;
};
[[nodiscard]] Reflow reflow_after_break(const plan::Blocks& blocks, std::uint32_t cursor);

// The BreakPreview answer: {"blocks", "breakBlock", "resumes",
// "trimmedByFixed", "endsAtFixed"}.
[[nodiscard]] base::OrderedJson break_preview(const BreakPlacement& placement);

}  // namespace engine
