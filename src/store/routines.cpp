#include "store/routines.h"

#include <algorithm>

#include "store/day_plans.h"
#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kSaveRoutine =
    "INSERT INTO routines (id, name, days, blocks) VALUES (?1, ?2, ?3, ?4)\n"
    "             ON CONFLICT (id) DO UPDATE SET name = excluded.name, days = excluded.days, "
    "blocks = "
    "excluded.blocks";

constexpr std::string_view kDeleteRoutine = "DELETE FROM routines WHERE id = ?1";

constexpr std::string_view kRoutineSizes =
    "SELECT id, iif(json_valid(blocks), json_array_length(blocks), 0) FROM routines";

constexpr std::string_view kRoutinesWithExchange =
    "SELECT id, name, days, blocks, exchange FROM routines ORDER BY name";

constexpr std::string_view kUpsertWithExchange =
    "INSERT INTO routines (id, name, days, blocks, exchange) VALUES (?1, ?2, ?3, ?4, ?5)\n"
    "             ON CONFLICT (id) DO UPDATE SET name = excluded.name, days = excluded.days,\n"
    "             blocks = excluded.blocks, exchange = excluded.exchange";

}  // namespace

Result<void> save_routine(Connection& db, const plan::Routine& routine) {
    return run_statement(db, kSaveRoutine, routine.id, routine.name,
                         static_cast<std::int64_t>(routine.days),
                         plan::blocks_to_json(routine.blocks));
}

Result<void> delete_routine(Connection& db, std::string_view id) {
    return run_statement(db, kDeleteRoutine, id);
}

Result<plan::StoredRoutineSizes> routine_sizes(Connection& db) {
    auto statement = TRY(db.prepare(kRoutineSizes));
    plan::StoredRoutineSizes sizes;
    while (TRY(statement.step())) {
        RowReader read(statement);
        auto id = TRY(read.text());
        const std::int64_t blocks = TRY(read.i64());
        sizes.insert_or_assign(std::move(id),
                               static_cast<std::size_t>(std::max<std::int64_t>(blocks, 0)));
    }
    return sizes;
}

Result<plan::RoutineWithExchange> read_exchange(const Statement& row) {
    plan::RoutineWithExchange out;
    out.first = TRY(read_routine_row(row));
    RowReader read(row, 4);
    if (auto text = TRY(read.optional_text())) {
        auto exchange = plan::exchange_from_json(*text);
        if (!exchange) return std::unexpected(domain::StoreError::invalid_row());
        out.second = std::move(*exchange);
    }
    return out;
}

Result<std::vector<plan::RoutineWithExchange>> load_routines_with_exchange(Connection& db) {
    return list_rows(db, kRoutinesWithExchange, read_exchange);
}

Result<void> upsert_routines_with_exchange(Connection& db,
                                           const std::vector<plan::RoutineWithExchange>& routines) {
    auto transaction = TRY(Transaction::begin(db));
    for (const auto& [routine, exchange] : routines) {
        TRY(run_statement(db, kUpsertWithExchange, routine.id, routine.name,
                          static_cast<std::int64_t>(routine.days),
                          plan::blocks_to_json(routine.blocks), plan::exchange_to_json(exchange)));
    }
    TRY(transaction.commit());
    return {};
}

}  // namespace store
