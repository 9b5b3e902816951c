#pragma once
// RAII wrappers over the SQLite C API: the connection, its statements and a
// transaction. Every statement is a fixed text of the agent; values only ever
// reach SQLite as bound parameters.
#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/try.h"
#include "domain/store_error.h"
#include "store/linked.h"

namespace store {

template <class T>
using Result = std::expected<T, domain::StoreError>;

class Statement;

// How much work a connection has asked of SQLite: statements compiled and
// steps run. The benchmarks print them beside each time.
struct StatementCounters {
    std::uint64_t prepares = 0;
    std::uint64_t steps = 0;
};

class Connection {
  public:
    // Opens (creating when missing) a database file, or ":memory:", with the
    // agent's connection settings: read-write, URI names allowed, no SQLite
    // mutex (the engine's store lock serialises access), extended result codes,
    // busy time-out 5 s. The journal mode and foreign keys are set by
    // migrate_store, before the schema is touched.
    [[nodiscard]] static Result<Connection> open(const std::string& path);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs a batch of statements without parameters (compiled afresh: the
    // schema and migrations run once).
    [[nodiscard]] Result<void> execute_batch(const std::string& sql);
    // The statement of this text, compiled once per connection and kept: a
    // statement handed out again is reset and its bindings cleared. While
    // one of a text is in use, a second one of the same text is compiled
    // for the caller alone.
    [[nodiscard]] Result<Statement> prepare(std::string_view sql);

    // Prepares, binds the values in order as ?1, ?2, … and runs a statement
    // that returns no rows; answers the number of rows it changed.
    template <class... Args>
    [[nodiscard]] Result<int> execute(std::string_view sql, const Args&... args);

    [[nodiscard]] sqlite3* handle() const { return db_; }
    [[nodiscard]] domain::StoreError error_of(int rc) const;
    [[nodiscard]] const StatementCounters& counters() const;

    struct Cache;

  private:
    explicit Connection(sqlite3* db);
    void close();
    sqlite3* db_ = nullptr;
    // On the heap, so that statements handed out keep their slot when the
    // connection moves.
    std::unique_ptr<Cache> cache_;
};

class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds ?index. A failed bind is kept and answered by the next step().
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::span<const std::uint8_t> blob);
    Statement& bind_null(int index);
    template <class T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind_null(index);
    }
    Statement& bind(int index, const std::string& text) {
        return bind(index, std::string_view(text));
    }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, unsigned value) {
        return bind(index, static_cast<std::int64_t>(value));
    }
    Statement& bind(int index, const std::vector<std::uint8_t>& blob) {
        return bind(index, std::span<const std::uint8_t>(blob));
    }

    // Binds the values as ?1, ?2, …; fails when the statement expects another
    // number of parameters.
    template <class... Args>
    [[nodiscard]] Result<void> bind_all(const Args&... args) {
        if (const int expected = sqlite3_bind_parameter_count(stmt_);
            expected != static_cast<int>(sizeof...(Args))) {
            return std::unexpected(parameter_count_error(sizeof...(Args), expected));
        }
        int index = 0;
        (bind(++index, args), ...);
        return {};
    }

    // Advances to the next row: true when there is one, false when done.
    [[nodiscard]] Result<bool> step();
    // Steps a statement that returns no rows to its end.
    [[nodiscard]] Result<void> run();

    [[nodiscard]] int column_count() const { return sqlite3_column_count(stmt_); }

    // Readers of the current row. A value of another type, or one out of the
    // target's range, fails with the database layer's conversion error.
    [[nodiscard]] Result<std::int64_t> get_i64(int column) const;
    [[nodiscard]] Result<std::optional<std::int64_t>> get_optional_i64(int column) const;
    [[nodiscard]] Result<std::uint32_t> get_u32(int column) const;
    [[nodiscard]] Result<std::optional<std::uint32_t>> get_optional_u32(int column) const;
    [[nodiscard]] Result<bool> get_bool(int column) const;
    [[nodiscard]] Result<std::string> get_text(int column) const;
    [[nodiscard]] Result<std::optional<std::string>> get_optional_text(int column) const;
    [[nodiscard]] Result<std::vector<std::uint8_t>> get_blob(int column) const;
    [[nodiscard]] Result<std::optional<std::vector<std::uint8_t>>> get_optional_blob(
        int column) const;

  private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt, bool* in_use, StatementCounters* counters)
        : db_(db), stmt_(stmt), in_use_(in_use), counters_(counters) {}
    [[nodiscard]] domain::StoreError type_error(int column) const;
    [[nodiscard]] static domain::StoreError parameter_count_error(std::size_t given, int expected);
    void keep_bind_error(int rc);
    // Hands a kept statement back to its connection, or finalises one of
    // the caller's own.
    void release();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool* in_use_ = nullptr;  // the kept statement's slot; null for one of its own
    StatementCounters* counters_ = nullptr;
    int bind_error_ = SQLITE_OK;
};

template <class... Args>
Result<int> Connection::execute(std::string_view sql, const Args&... args) {
    auto statement = TRY(prepare(sql));
    TRY(statement.bind_all(args...));
    TRY(statement.run());
    return sqlite3_changes(db_);
}

// A transaction, rolled back unless committed. Begun inside another one it
// is a savepoint of that one, so that store operations compose: the
// outermost commit is the one that reaches the disk.
class Transaction {
  public:
    // "BEGIN DEFERRED": for operations that may only read.
    [[nodiscard]] static Result<Transaction> begin(Connection& connection);
    // "BEGIN IMMEDIATE": for operations that write, so that the write lock
    // is taken before the first read and never has to be upgraded.
    [[nodiscard]] static Result<Transaction> begin_write(Connection& connection);
    Transaction(Transaction&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)), nested_(other.nested_) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    [[nodiscard]] Result<void> commit();

  private:
    Transaction(Connection* connection, bool nested) : connection_(connection), nested_(nested) {}
    [[nodiscard]] static Result<Transaction> begin_with(Connection& connection,
                                                        std::string_view begin_sql);
    void roll_back();
    Connection* connection_;
    bool nested_;
};

}  // namespace store
