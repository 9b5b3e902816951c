#include "engine/store_swap.h"

#include <string>
#include <system_error>

#include "engine/store_access.h"
#include "store/open.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

bool is_movable_problem(const std::optional<domain::StateProblem>& problem) {
    using domain::StateProblem;
    return problem && *problem != StateProblem::DatabaseUnavailable &&
           *problem != StateProblem::KeychainUnavailable &&
           *problem != StateProblem::ClientUnavailable;
}

// The first free "set-aside.N" beside the data, for an earlier copy that may
// still hold work that was never sent.
fs::path free_earlier_copy_name(const fs::path& data_dir) {
    for (unsigned n = 1;; ++n) {
        fs::path candidate = data_dir / (std::string(kSetAsideFolder) + "." + std::to_string(n));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

// Turns set-aside.partial into set-aside, keeping any earlier set-aside.
bool complete_set_aside(const fs::path& data_dir) {
    std::error_code ec;
    const fs::path done = data_dir / kSetAsideFolder;
    if (fs::exists(fs::symlink_status(done, ec))) {
        fs::rename(done, free_earlier_copy_name(data_dir), ec);
        if (ec) return false;
    }
    fs::rename(data_dir / kSetAsidePartialFolder, done, ec);
    return !ec;
}

bool move_database_files(const fs::path& data_dir) {
    const fs::path partial = data_dir / kSetAsidePartialFolder;
    std::error_code ec;
    if (fs::exists(partial / store::kDatabaseFileName, ec) && !complete_set_aside(data_dir)) {
        return false;
    }
    fs::create_directories(partial, ec);
    if (ec) return false;
    const std::string base = store::kDatabaseFileName;
    for (const std::string& name : {base + "-wal", base + "-shm", base}) {
        fs::rename(data_dir / name, partial / name, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return false;
    }
    return complete_set_aside(data_dir);
}

}  // namespace

Result<void> set_aside_local_data(Engine& engine, const fs::path& data_dir) {
    auto db = TRY(lock_store(engine));
    if (!is_movable_problem(TRY(state_problem(engine)))) return {};

    // Closing the file's connection releases the file so that it can move.
    *db = TRY(store::open_memory_store());

    if (!move_database_files(data_dir)) {
        return std::unexpected(EngineError(EngineError::Kind::SetAsideFailed));
    }

    std::optional<domain::StateProblem> new_problem;
    if (auto fresh = store::open_store(data_dir)) {
        *db = std::move(*fresh);
    } else {
        new_problem = fresh.error();
    }
    auto state = TRY(lock_engine_state(engine));
    state->local_problem = new_problem;
    state->key_changed = false;
    state->device_revoked = false;
    state->note_draft.clear();
    state->saved_note.reset();
    activity::reset_app_usage(state->usage_tracker);
    return {};
}

StartingStore::StartingStore(store::Connection connection,
                             std::optional<domain::StateProblem> problem)
    : connection_(std::make_unique<store::Connection>(std::move(connection))), problem_(problem) {}
StartingStore::StartingStore(StartingStore&& other) noexcept = default;
StartingStore& StartingStore::operator=(StartingStore&& other) noexcept = default;
StartingStore::~StartingStore() = default;

Result<StartingStore> open_starting_store(const fs::path& data_dir) {
    auto opened = store::open_store(data_dir);
    if (opened) return StartingStore{std::move(*opened), std::nullopt};
    return StartingStore{TRY(store::open_memory_store()), opened.error()};
}

domain::StateProblem state_problem_of(const StoreError& error) {
    return store::state_problem_of(error);
}

Result<bool> reopen_file_store(Engine& engine, const fs::path& data_dir) {
    auto opened = store::open_store(data_dir);
    if (!opened) {
        TRY(fall_back_to_memory_store(engine, opened.error()));
        return false;
    }
    TRY(replace_store_connection(engine, std::move(*opened)));
    return true;
}

Result<void> fall_back_to_memory_store(Engine& engine, domain::StateProblem problem) {
    auto db = TRY(lock_store(engine));
    auto state = TRY(lock_engine_state(engine));
    *db = TRY(store::open_memory_store());
    state->next_capture_at.reset();
    activity::reset_app_usage(state->usage_tracker);
    state->local_problem = problem;
    return {};
}

Result<void> replace_store_connection(Engine& engine, store::Connection connection) {
    {
        // On a poisoned lock the given connection closes here.
        auto db = TRY(lock_store(engine));
        *db = std::move(connection);
    }
    return clear_state_problem(engine);
}

}  // namespace engine
