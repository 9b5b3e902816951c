#pragma once
// Swapping the live store: the in-memory fall-back for damaged data, the
// retry's fresh file store, and setting damaged data aside.
#include <filesystem>
#include <memory>
#include <optional>

#include "domain/state_problem.h"
#include "domain/store_error.h"
#include "engine/engine.h"

namespace engine {

inline constexpr const char* kSetAsideFolder = "set-aside";
inline constexpr const char* kSetAsidePartialFolder = "set-aside.partial";

// The store the engine starts on: the file store in the data folder, or,
// when its data is unusable, an in-memory store with the problem that made
// it so. Only the Engine built around it reaches its connection.
class StartingStore {
  public:
    StartingStore(store::Connection connection, std::optional<domain::StateProblem> problem);
    StartingStore(StartingStore&& other) noexcept;
    StartingStore& operator=(StartingStore&& other) noexcept;
    ~StartingStore();

  private:
    friend class Engine;
    std::unique_ptr<store::Connection> connection_;
    std::optional<domain::StateProblem> problem_;
};
// Fails only when not even the in-memory store opens.
[[nodiscard]] Result<StartingStore> open_starting_store(const std::filesystem::path& data_dir);

// Opens the file store again after DatabaseUnavailable: true when it is in
// place (the problem cleared), false when the agent stays on the in-memory
// store with the problem opening gave.
[[nodiscard]] Result<bool> reopen_file_store(Engine& engine, const std::filesystem::path& data_dir);

// Moves agent.sqlite3 with its "-wal" and "-shm" companions into "set-aside"
// (through "set-aside.partial", completing an interrupted run first) and
// reopens a fresh store. Nothing of the damaged data is deleted: an earlier
// set-aside copy is kept beside the new one as "set-aside.N". Does nothing for
// problems that moving the file cannot mend. SetAsideFailed when a file step
// fails; the agent then stays on the in-memory store with its problem.
[[nodiscard]] Result<void> set_aside_local_data(Engine& engine,
                                                const std::filesystem::path& data_dir);

// The state problem a store error stands for, as opening the store names it:
// DatabaseUnavailable while the file cannot be used for now (busy, locked,
// full, read-only, …), otherwise a problem of the data itself.
[[nodiscard]] domain::StateProblem state_problem_of(const StoreError& error);

// Replaces the live connection by an in-memory store and records the problem.
[[nodiscard]] Result<void> fall_back_to_memory_store(Engine& engine, domain::StateProblem problem);

}  // namespace engine
