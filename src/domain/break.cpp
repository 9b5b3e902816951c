#include "domain/break.h"

namespace domain {

std::string_view break_kind_text(BreakKind kind) {
    switch (kind) {
        case BreakKind::Pomodoro:
            return "pomodoro";
        case BreakKind::Meal:
            return "meal";
        case BreakKind::Personal:
            return "personal";
    }
    return "pomodoro";
}

std::optional<BreakKind> break_kind_from_text(std::string_view text) {
    for (const BreakKind kind : {BreakKind::Pomodoro, BreakKind::Meal, BreakKind::Personal}) {
        if (break_kind_text(kind) == text) return kind;
    }
    return std::nullopt;
}

}  // namespace domain
