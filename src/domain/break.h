#pragma once
// A break as the engine holds it, the store keeps it and the day views show
// it, with its kind's stored name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace domain {

enum class BreakKind { Pomodoro, Meal, Personal };

// "pomodoro", "meal", "personal": the kind as stored.
[[nodiscard]] std::string_view break_kind_text(BreakKind kind);
[[nodiscard]] std::optional<BreakKind> break_kind_from_text(std::string_view text);

// One row of breaks as the engine holds it. synced_revision and announced
// stay in SQL.
struct Break {
    std::string id;  // lower-case hyphenated UUID
    BreakKind kind = BreakKind::Pomodoro;
    base::DateTime started_at;
    base::DateTime ends_at;                  // the planned end
    std::optional<base::DateTime> ended_at;  // none while the break is open
    std::int64_t revision = 0;
    std::string stored_id{};  // the id as the row holds it: the key of its updates
};

}  // namespace domain
