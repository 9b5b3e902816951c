#pragma once
// Reading the rows of a stepped statement: RowReader walks one row's columns
// left to right with checked conversions, so that a row shape reads in one
// line per column; the listing helpers step a statement to its end with one
// row reader.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/time.h"
#include "base/try.h"
#include "domain/store_error.h"
#include "store/connection.h"
#include "store/linked.h"

namespace store {

class RowReader {
  public:
    // Reads from `first` onwards; the statement must stand on a row.
    explicit RowReader(const Statement& row, int first = 0) : row_(row), column_(first) {}

    [[nodiscard]] Result<std::int64_t> i64() { return row_.get_i64(column_++); }
    [[nodiscard]] Result<std::optional<std::int64_t>> optional_i64() {
        return row_.get_optional_i64(column_++);
    }
    [[nodiscard]] Result<std::uint32_t> u32() { return row_.get_u32(column_++); }
    [[nodiscard]] Result<std::optional<std::uint32_t>> optional_u32() {
        return row_.get_optional_u32(column_++);
    }
    [[nodiscard]] Result<bool> boolean() { return row_.get_bool(column_++); }
    [[nodiscard]] Result<std::string> text() { return row_.get_text(column_++); }
    [[nodiscard]] Result<std::optional<std::string>> optional_text() {
        return row_.get_optional_text(column_++);
    }
    [[nodiscard]] Result<std::vector<std::uint8_t>> blob() { return row_.get_blob(column_++); }
    [[nodiscard]] Result<std::optional<std::vector<std::uint8_t>>> optional_blob() {
        return row_.get_optional_blob(column_++);
    }

    // A UUID text in any of its standard forms (another tool may have
    // written it braced or in capitals), answered in its canonical form;
    // any other text is InvalidRow.
    [[nodiscard]] Result<std::string> uuid();
    // The same with the text exactly as stored, which updates address the
    // row by.
    struct StoredUuid {
        std::string canonical;
        std::string stored;
    };
    [[nodiscard]] Result<StoredUuid> stored_uuid();
    [[nodiscard]] Result<std::optional<std::string>> optional_uuid();
    // Unix milliseconds; a moment outside the years -9999 to 9999 is
    // InvalidRow.
    [[nodiscard]] Result<base::DateTime> time();
    [[nodiscard]] Result<std::optional<base::DateTime>> optional_time();

    // A text column read through a parser that answers none for a text it
    // refuses; a refused text is InvalidRow.
    template <class Parse>
    [[nodiscard]] auto parsed_text(Parse parse)
        -> Result<typename decltype(parse(std::string_view{}))::value_type> {
        auto value = parse(std::string_view(TRY(text())));
        if (!value) return std::unexpected(domain::StoreError::invalid_row());
        return std::move(*value);
    }

  private:
    const Statement& row_;
    int column_;
};

// Milliseconds as a stored moment; a moment outside the years -9999 to 9999
// is InvalidRow.
[[nodiscard]] Result<base::DateTime> stored_time(std::int64_t millis);

// A row of a tolerant listing with the rowid it was read from.
template <class Row>
struct Listed {
    std::int64_t rowid = 0;
    Row row;
};

// What a tolerant listing found: the rows it could read and the rowids of
// those it could not, so that one damaged row does not hold back the rest.
template <class Row>
struct Listing {
    std::vector<Listed<Row>> rows;
    std::vector<std::int64_t> damaged;
};

// Steps a prepared and bound statement to its end, reading every row with
// `read`; the first row that fails ends the listing with its error.
template <class Read>
auto collect_rows(Statement& statement, Read read)
    -> Result<std::vector<typename decltype(read(statement))::value_type>> {
    std::vector<typename decltype(read(statement))::value_type> rows;
    while (TRY(statement.step())) rows.push_back(TRY(read(statement)));
    return rows;
}

// Prepares a fixed statement, binds the values as ?1, ?2, … and collects
// its rows.
template <class Read, class... Args>
auto list_rows(Connection& db, std::string_view sql, Read read, const Args&... args)
    -> Result<std::vector<typename decltype(read(std::declval<const Statement&>()))::value_type>> {
    auto statement = TRY(db.prepare(sql));
    TRY(statement.bind_all(args...));
    return collect_rows(statement, read);
}

// The tolerant form of list_rows for statements whose last column is the
// rowid: a row the reader refuses is passed over and its rowid kept.
template <class Read, class... Args>
auto list_rows_tolerant(Connection& db, std::string_view sql, Read read, const Args&... args)
    -> Result<Listing<typename decltype(read(std::declval<const Statement&>()))::value_type>> {
    using Row = typename decltype(read(std::declval<const Statement&>()))::value_type;
    auto statement = TRY(db.prepare(sql));
    TRY(statement.bind_all(args...));
    const int rowid_column = statement.column_count() - 1;
    Listing<Row> listing;
    while (TRY(statement.step())) {
        const std::int64_t rowid = TRY(statement.get_i64(rowid_column));
        if (auto row = read(statement)) {
            listing.rows.push_back(Listed<Row>{rowid, std::move(*row)});
        } else {
            listing.damaged.push_back(rowid);
        }
    }
    return listing;
}

// Runs a statement that must answer one row and reads it.
template <class Read, class... Args>
auto single_row(Connection& db, std::string_view sql, Read read, const Args&... args)
    -> decltype(read(std::declval<const Statement&>())) {
    auto statement = TRY(db.prepare(sql));
    TRY(statement.bind_all(args...));
    if (!TRY(statement.step()))
        return std::unexpected(domain::StoreError::library("Query returned no rows"));
    return read(statement);
}

// Runs a statement that answers at most one row; none when it answers none.
template <class Read, class... Args>
auto optional_row(Connection& db, std::string_view sql, Read read, const Args&... args) -> Result<
    std::optional<typename decltype(read(std::declval<const Statement&>()))::value_type>> {
    using Row = typename decltype(read(std::declval<const Statement&>()))::value_type;
    auto statement = TRY(db.prepare(sql));
    TRY(statement.bind_all(args...));
    if (!TRY(statement.step())) return std::optional<Row>{};
    return std::optional<Row>(TRY(read(statement)));
}

// Runs `write` with commits that do not wait for the disk: what it writes
// is kept in the write-ahead log and reaches the disk with the next commit
// that waits (or the next checkpoint). Only for writes whose loss at a power
// cut costs nothing but repeated work, such as an acknowledgement of the
// server, whose loss only sends the row once more; the connection's own
// setting is back in place afterwards.
template <class Write>
auto without_waiting_for_disk(Connection& db, Write write) -> decltype(write()) {
    auto level = TRY(single_row(db, "PRAGMA synchronous",
                                [](const Statement& row) { return RowReader(row).i64(); }));
    // The level is one of SQLite's four small numbers, written as text
    // because a PRAGMA takes no bound parameter.
    if (level < 0 || level > 3) level = 2;
    constexpr std::string_view kLevels[] = {"PRAGMA synchronous = 0", "PRAGMA synchronous = 1",
                                            "PRAGMA synchronous = 2", "PRAGMA synchronous = 3"};
    if (level <= 1) return write();
    TRY(db.execute(kLevels[1]));
    auto result = write();
    TRY(db.execute(kLevels[level]));
    return result;
}

// Runs a statement that returns no rows, for callers that do not need
// the number of rows it changed.
template <class... Args>
[[nodiscard]] Result<void> run_statement(Connection& db, std::string_view sql,
                                         const Args&... args) {
    TRY(db.execute(sql, args...));
    return {};
}

}  // namespace store
