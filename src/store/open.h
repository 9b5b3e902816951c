#pragma once
// Opening the local database: connection settings, migrations, validation of
// the stored data and the start-up reconciliation of entries left running.
#include <filesystem>
#include <optional>
#include <string_view>

#include "store/connection.h"

namespace store {

// Why the local data cannot be used; while one is set the agent runs on an
// in-memory store.
enum class StateProblem {
    DatabaseUnreadable,
    DatabaseUnavailable,
    EnrollmentInvalid,
    ServerNotAllowed,
    QueueWithoutOrganization,
    CredentialMissing,
    KeychainUnavailable,
    ClientUnavailable,
};

// "database_unreadable", … : the problem's name, also its failure code.
[[nodiscard]] std::string_view state_problem_name(StateProblem problem);

inline constexpr const char* kDatabaseFileName = "agent.sqlite3";

// Opens (creating) data_dir/agent.sqlite3, migrates, validates and
// reconciles it.
[[nodiscard]] std::expected<Connection, StateProblem> open_store(
    const std::filesystem::path& data_dir);

// A migrated in-memory store (":memory:").
[[nodiscard]] Result<Connection> open_memory_store();

// Sets the journal mode and foreign keys, runs the base schema and every
// migration above the stored user_version, each in its own transaction.
// On failure the connection is closed.
[[nodiscard]] Result<Connection> migrate_store(Connection connection);

[[nodiscard]] StateProblem state_problem_of(const StoreError& error);

}  // namespace store
