#include "engine/operation_guard.h"

#include "base/try.h"
#include "engine/status.h"
#include "engine/store_access.h"
#include "store/time_entries.h"

namespace engine {

OperationGuard::~OperationGuard() {
    if (!engine_) return;
    // A poisoned lock leaves the count as it is: there is nobody to tell.
    if (auto state = engine_->state.lock()) {
        auto& count = (*state)->operations_in_flight;
        if (count > 0) --count;
    }
}

Result<std::optional<OperationGuard>> begin_operation(const std::shared_ptr<Engine>& engine) {
    auto state = TRY(lock_engine_state(*engine));
    if (state->installing) return std::optional<OperationGuard>{};
    ++state->operations_in_flight;
    return std::optional<OperationGuard>(std::in_place, engine);
}

Result<bool> begin_installing(Engine& engine) {
    auto db = TRY(lock_store(engine));
    auto state = TRY(lock_engine_state(engine));
    const auto running = TRY(store::running_entry(*db));
    if (running || state->installing || state->operations_in_flight != 0 ||
        note_draft_unsaved(*state)) {
        return false;
    }
    state->installing = true;
    return true;
}

}  // namespace engine
