#pragma once
// What the plans feature keeps for the whole application: the one routine
// import waiting for the member's confirmation. It lives in memory only.
#include <optional>
#include <string>
#include <vector>

#include "base/guarded.h"
#include "plan/routine_import.h"

namespace app {

struct RoutineImport {
    std::string token;  // lower-case hyphenated UUID, new for every pick
    std::vector<plan::PreparedRoutine> routines;
};

using RoutineImports = base::Guarded<std::optional<RoutineImport>>;

struct PlansState {
    RoutineImports routine_imports;
};

}  // namespace app
