#pragma once
// One synchronisation round: the uploads from the local store to the
// organization's server, in five steps and always in this order: screenshot
// discards, time entries, rejected-entry reports, day plans and breaks,
// screenshots.
//
// Every step sends its rows one request at a time on the round's one client
// copy (so the round reuses one connection) and writes each row's outcome
// before the next request. The store lock is taken for each query and each
// settling statement and never held while a request is outstanding; rows
// change meanwhile are caught by statements that never move a synced
// revision back.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "api/error.h"
#include "base/time.h"
#include "domain/store_error.h"
#include "engine/engine.h"

// Not "sync": that name is taken at global scope by unistd.h's sync().
namespace synchro {

// What the round asks of the application around it after each settled
// time entry or screenshot, and the log of what it gave up on.
class RoundHooks {
  public:
    virtual ~RoundHooks() = default;
    // Answers whether the agent just came back online.
    virtual bool set_connection_state(engine::Connection state) = 0;
    virtual void emit_status_changed() = 0;
    // One line in agent.log.
    virtual void report_failure(std::string_view code) = 0;
    // The current UTC time, against which review holds are judged.
    [[nodiscard]] virtual base::DateTime now() const = 0;
};

// The value of a round that no local store failure stopped.
struct RoundResult {
    enum class Kind { Completed, ApiFailure, DeviceRevoked, Skipped };
    Kind kind = Kind::Completed;
    std::optional<api::ApiError> error;  // ApiFailure only

    static RoundResult completed() { return {Kind::Completed, std::nullopt}; }
    static RoundResult failure(api::ApiError error) { return {Kind::ApiFailure, std::move(error)}; }
    static RoundResult revoked() { return {Kind::DeviceRevoked, std::nullopt}; }
    static RoundResult skipped() { return {Kind::Skipped, std::nullopt}; }
    bool operator==(const RoundResult&) const = default;
};

// A failure of the local store that ended the round: a store error, or the
// store lock found poisoned (no error).
struct LocalFailure {
    std::optional<domain::StoreError> error;
    // "the local database lock is poisoned", or the store error's text.
    [[nodiscard]] std::string user_text() const;
    bool operator==(const LocalFailure&) const = default;
};

using RoundAnswer = std::expected<RoundResult, LocalFailure>;

// A local row a step could not read or could not put into its wire form.
// It is left as it is and passed over; the rows after it still go up.
struct DamagedRow {
    std::string table;
    std::int64_t rowid = 0;
    bool operator==(const DamagedRow&) const = default;
};

struct RoundReport {
    RoundAnswer answer = RoundResult::completed();
    std::vector<DamagedRow> damaged;
};

// Runs one round with the client copy for this round. Blocks on the network;
// call it from the synchronisation loop's thread only.
[[nodiscard]] RoundReport run_sync_round(engine::Engine& engine, api::ApiClient& client,
                                         RoundHooks& hooks);

// Where a step's answer leaves the round: end it now with a result or a
// local failure, or go on (with a value to keep for the round's result).
struct StepEnd {
    std::optional<RoundAnswer> end;   // set: the round ends with it
    std::optional<RoundResult> kept;  // go on: the value kept for the result
};

// The steps, for the round and for tests that drive one alone. `damaged`
// collects the rows passed over.
[[nodiscard]] StepEnd upload_discards(engine::Engine& engine, api::ApiClient& client,
                                      std::vector<DamagedRow>& damaged);
[[nodiscard]] StepEnd upload_time_entries(engine::Engine& engine, api::ApiClient& client,
                                          RoundHooks& hooks, std::vector<DamagedRow>& damaged);
[[nodiscard]] StepEnd report_rejected_entries(engine::Engine& engine, api::ApiClient& client,
                                              std::vector<DamagedRow>& damaged);
[[nodiscard]] StepEnd upload_plans_and_breaks(engine::Engine& engine, api::ApiClient& client,
                                              std::vector<DamagedRow>& damaged);
[[nodiscard]] RoundAnswer upload_screenshots(engine::Engine& engine, api::ApiClient& client,
                                             RoundHooks& hooks, std::vector<DamagedRow>& damaged);

// Sorts out the round's ending answers: a 401, a transport failure, a busy
// or failing server.
[[nodiscard]] bool ends_round(const api::ApiError& error);
[[nodiscard]] RoundResult ending_result(api::ApiError error);

}  // namespace synchro
