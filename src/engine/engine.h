#pragma once
// The one record through which the back end reaches the local store and the
// agent's in-memory state.
//
// Lock order: when both locks are held, the store lock is taken first and
// the state lock inside it; nothing takes them the other way round, and no
// lock is held across a network call, a sleep or a dialog.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/guarded.h"
#include "domain/activity_event.h"
#include "domain/enrollment.h"
#include "domain/state_problem.h"
#include "engine/engine_state.h"
#include "engine/errors.h"

namespace store {
// The engine's own connection to the store. Its type is complete only where
// the store is linked (engine/store_access.h): the engine, the subsystems
// built on it and the tests. The application holds an Engine but reaches the
// store only through the engine's operations.
class Connection;
}  // namespace store

namespace engine {

template <class T>
using Result = std::expected<T, EngineError>;
template <class T>
using PlanResult = std::expected<T, PlanFailure>;

using StateGuard = base::Guarded<EngineState>::Guard;

class StartingStore;

class Engine {
  public:
    // Built around the store open_store gave, or an in-memory store together
    // with the problem that made the file unusable.
    Engine(store::Connection connection, std::optional<domain::StateProblem> problem);
    // Built around the store open_starting_store gave (engine/store_swap.h).
    explicit Engine(StartingStore starting);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    base::Guarded<EngineState> state;
    // Set when recording an activity event failed and the failure has not
    // been logged yet; taken with one atomic exchange.
    std::atomic<bool> activity_unsaved{false};

  private:
    // Reached only through engine/store_access.h, by the engine and the
    // subsystems built on it: the application asks for operations instead.
    friend base::Guarded<store::Connection>& store_of(Engine& engine);
    std::unique_ptr<base::Guarded<store::Connection>> store_;
};

// The state lock, with a poisoned lock answered as EngineError Poisoned.
[[nodiscard]] Result<StateGuard> lock_engine_state(Engine& engine);

[[nodiscard]] Result<std::optional<domain::StateProblem>> state_problem(Engine& engine);
[[nodiscard]] Result<void> clear_state_problem(Engine& engine);
[[nodiscard]] Result<void> set_update_readiness(Engine& engine, UpdateReadiness readiness);
[[nodiscard]] Result<void> set_work_minimum(Engine& engine, std::optional<WorkMinimum> minimum);

// Whether an entry records, as the member knows it (see recording_entry in
// engine/store_access.h).
[[nodiscard]] Result<bool> timer_running(Engine& engine);
// The enrolled guard: none means the computer is not enrolled.
[[nodiscard]] Result<std::optional<domain::Enrollment>> load_enrollment(Engine& engine);
// The organization key a screenshot is sealed to: none when the computer is
// not enrolled, or while the server's key differs from the one enrolled.
[[nodiscard]] Result<std::optional<std::array<std::uint8_t, 32>>> capture_key(Engine& engine);
// The enrollment, or none while the device is marked revoked.
[[nodiscard]] Result<std::optional<domain::Enrollment>> enrollment_unless_revoked(Engine& engine);
// Keeps the note the next entry will carry, exactly as typed; NoteLocked
// while an entry runs.
[[nodiscard]] Result<void> store_note_draft(Engine& engine, std::string note);
// Releases a screenshot from its review hold; answers whether it was the
// pending preview (which is then forgotten and wiped).
[[nodiscard]] Result<bool> send_screenshot_now(Engine& engine, const std::string& screenshot_id);

// Records an activity event now-ish; note_activity_event only sets the
// activity-not-saved flag when that fails.
[[nodiscard]] Result<void> record_activity_event(Engine& engine, domain::ActivityCode code,
                                                 base::DateTime at);
void note_activity_event(Engine& engine, domain::ActivityCode code, base::DateTime at);
// Records a connection event (Online, Offline, ServerUnavailable) when it
// differs from the latest one logged, no event counting as online; sets the
// activity-not-saved flag when the log cannot be read or written.
void note_connection_event(Engine& engine, domain::ActivityCode code, base::DateTime at);
// Drops the activity events from before `cutoff`, once a local day: a day
// already pruned does nothing.
[[nodiscard]] Result<void> prune_activity_events(Engine& engine, std::chrono::year_month_day today,
                                                 base::DateTime cutoff);

[[nodiscard]] Result<std::optional<WorkMinimum>> work_minimum(Engine& engine);

}  // namespace engine
