#pragma once
// Opening the local database: connection settings, migrations, validation of
// the stored data and the start-up reconciliation of entries left running.
#include <filesystem>
#include <optional>
#include <string_view>

#include "domain/state_problem.h"
#include "domain/store_error.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

inline constexpr const char* kDatabaseFileName = "agent.sqlite3";

// Opens (creating) data_dir/agent.sqlite3, migrates, validates and
// reconciles it.
[[nodiscard]] std::expected<Connection, domain::StateProblem> open_store(
    const std::filesystem::path& data_dir);

// A migrated in-memory store (":memory:").
[[nodiscard]] Result<Connection> open_memory_store();

// Sets the journal mode and foreign keys, runs the base schema and every
// migration above the stored user_version, each in its own transaction.
// On failure the connection is closed.
[[nodiscard]] Result<Connection> migrate_store(Connection connection);

// The problem a store error stands for (engine::state_problem_of gives it
// to the layers above).
[[nodiscard]] domain::StateProblem state_problem_of(const domain::StoreError& error);

}  // namespace store
