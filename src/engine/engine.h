#pragma once
// The one record through which the back end reaches the local store and the
// agent's in-memory state.
//
// Lock order: when both locks are held, the store lock is taken first and
// the state lock inside it; nothing takes them the other way round, and no
// lock is held across a network call, a sleep or a dialog.
#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.h"
#include "engine/engine_state.h"
#include "engine/errors.h"
#include "store/connection.h"
#include "store/rows.h"

namespace engine {

template <class T>
using Result = std::expected<T, EngineError>;

using StoreGuard = base::Guarded<store::Connection>::Guard;
using StateGuard = base::Guarded<EngineState>::Guard;

class Engine {
public:
    // Built around the store open_store gave, or an in-memory store together
    // with the problem that made the file unusable.
    Engine(store::Connection connection, std::optional<store::StateProblem> problem);

    base::Guarded<store::Connection> store;
    base::Guarded<EngineState> state;
    // Set when recording an activity event failed and the failure has not
    // been logged yet; taken with one atomic exchange.
    std::atomic<bool> activity_unsaved{false};
};

// The locks, with a poisoned lock answered as EngineError Poisoned.
[[nodiscard]] Result<StoreGuard> lock_store(Engine& engine);
[[nodiscard]] Result<StateGuard> lock_engine_state(Engine& engine);

[[nodiscard]] Result<std::optional<store::StateProblem>> state_problem(Engine& engine);
[[nodiscard]] Result<void> clear_state_problem(Engine& engine);
[[nodiscard]] Result<void> set_update_readiness(Engine& engine, UpdateReadiness readiness);
[[nodiscard]] Result<void> set_work_minimum(Engine& engine, std::optional<WorkMinimum> minimum);

[[nodiscard]] Result<bool> timer_running(Engine& engine);
// The enrolled guard: none means the computer is not enrolled.
[[nodiscard]] Result<std::optional<store::Enrollment>> load_enrollment(Engine& engine);
// The enrollment, or none while the device is marked revoked.
[[nodiscard]] Result<std::optional<store::Enrollment>> enrollment_unless_revoked(Engine& engine);
// Keeps the note the next entry will carry, exactly as typed; NoteLocked
// while an entry runs.
[[nodiscard]] Result<void> store_note_draft(Engine& engine, std::string note);
// Releases a screenshot from its review hold; answers whether it was the
// pending preview (which is then forgotten and wiped).
[[nodiscard]] Result<bool> send_screenshot_now(Engine& engine, const std::string& screenshot_id);

// Counts work that must not overlap an update installation.
class OperationGuard {
public:
    explicit OperationGuard(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}
    OperationGuard(OperationGuard&& other) noexcept = default;
    OperationGuard& operator=(OperationGuard&&) = delete;
    OperationGuard(const OperationGuard&) = delete;
    ~OperationGuard();

private:
    std::shared_ptr<Engine> engine_;
};

// None while an update installs.
[[nodiscard]] Result<std::optional<OperationGuard>> begin_operation(
    const std::shared_ptr<Engine>& engine);

// Records an activity event now-ish; note_activity_event only sets the
// activity-not-saved flag when that fails.
[[nodiscard]] Result<void> record_activity_event(Engine& engine, store::ActivityCode code,
                                                 base::DateTime at);
void note_activity_event(Engine& engine, store::ActivityCode code, base::DateTime at);

}  // namespace engine

namespace engine {

// Whether the activity sampler should note the application in use: enrolled
// with app-usage tracking on, an entry running, the organisation key unchanged.
[[nodiscard]] Result<bool> should_sample_app_usage(Engine& engine);
// Whether no time entry waits for upload.
[[nodiscard]] Result<bool> entries_all_synced(Engine& engine);
// Whether entries wait for upload, not counting the running entry's
// heartbeat changes while online (the next round sends those anyway).
[[nodiscard]] Result<bool> entries_waiting_upload(Engine& engine);
[[nodiscard]] Result<std::optional<WorkMinimum>> work_minimum(Engine& engine);

}  // namespace engine
