#include "store/connection.h"

#include <fmt/format.h>

#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace store {

namespace {

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

// Heterogeneous lookup, so that a statement text is looked up without
// copying it into a string first.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

}  // namespace

struct Connection::Cache {
    struct Kept {
        sqlite3_stmt* stmt = nullptr;
        bool in_use = false;
    };
    std::unordered_map<std::string, Kept, TextHash, std::equal_to<>> kept;
    StatementCounters counters;
};

Connection::Connection(sqlite3* db) : db_(db), cache_(std::make_unique<Cache>()) {}

const StatementCounters& Connection::counters() const { return cache_->counters; }

void Connection::close() {
    if (cache_) {
        for (auto& [text, kept] : cache_->kept) sqlite3_finalize(kept.stmt);
        cache_->kept.clear();
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

Result<Connection> Connection::open(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return std::unexpected(
            domain::StoreError::library("the database path cannot be handed to SQLite"));
    }
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        domain::StoreError error =
            db != nullptr
                ? domain::StoreError::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db))
                : domain::StoreError::sqlite(rc, sqlite3_errstr(rc));
        sqlite3_close(db);
        return std::unexpected(std::move(error));
    }
    Connection connection(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    return connection;
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        cache_ = std::move(other.cache_);
    }
    return *this;
}

Connection::~Connection() { close(); }

domain::StoreError Connection::error_of(int rc) const {
    if (db_ != nullptr && sqlite3_extended_errcode(db_) == rc) {
        return domain::StoreError::sqlite(rc, sqlite3_errmsg(db_));
    }
    return domain::StoreError::sqlite(rc, sqlite3_errstr(rc));
}

Result<void> Connection::execute_batch(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return std::unexpected(
            domain::StoreError::sqlite(sqlite3_extended_errcode(db_), std::move(text)));
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    auto found = cache_->kept.find(sql);
    if (found != cache_->kept.end() && !found->second.in_use) {
        found->second.in_use = true;
        return Statement(db_, found->second.stmt, &found->second.in_use, &cache_->counters);
    }
    const bool keep = found == cache_->kept.end();
    sqlite3_stmt* stmt = nullptr;
    ++cache_->counters.prepares;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error_of(sqlite3_extended_errcode(db_)));
    if (!keep || stmt == nullptr) return Statement(db_, stmt, nullptr, &cache_->counters);
    auto& kept = cache_->kept.emplace(std::string(sql), Cache::Kept{stmt, true}).first->second;
    return Statement(db_, stmt, &kept.in_use, &cache_->counters);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)),
      counters_(other.counters_),
      bind_error_(other.bind_error_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        in_use_ = std::exchange(other.in_use_, nullptr);
        counters_ = other.counters_;
        bind_error_ = other.bind_error_;
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
    if (stmt_ == nullptr) return;
    if (in_use_ != nullptr) {
        // Reset ends any read the statement still holds open.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        *in_use_ = false;
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
    in_use_ = nullptr;
}

void Statement::keep_bind_error(int rc) {
    if (rc != SQLITE_OK && bind_error_ == SQLITE_OK) bind_error_ = rc;
}

Statement& Statement::bind(int index, std::int64_t value) {
    keep_bind_error(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    keep_bind_error(
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, std::span<const std::uint8_t> blob) {
    // A zero-length blob still has to be a blob, not NULL.
    static const std::uint8_t empty = 0;
    const void* data = blob.empty() ? &empty : blob.data();
    keep_bind_error(sqlite3_bind_blob64(stmt_, index, data, blob.size(), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind_null(int index) {
    keep_bind_error(sqlite3_bind_null(stmt_, index));
    return *this;
}

domain::StoreError Statement::parameter_count_error(std::size_t given, int expected) {
    return domain::StoreError::library(fmt::format(
        "Wrong number of parameters passed to query. Got {}, needed {}", given, expected));
}

Result<bool> Statement::step() {
    if (bind_error_ != SQLITE_OK) {
        return std::unexpected(
            domain::StoreError::sqlite(bind_error_, sqlite3_errstr(bind_error_)));
    }
    if (counters_ != nullptr) ++counters_->steps;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(
        domain::StoreError::sqlite(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)));
}

Result<void> Statement::run() {
    for (;;) {
        if (!TRY(step())) return {};
    }
}

domain::StoreError Statement::type_error(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return domain::StoreError::library(fmt::format("Invalid column type {} at index: {}, name: {}",
                                                   type_name(sqlite3_column_type(stmt_, column)),
                                                   column, name != nullptr ? name : "?"));
}

Result<std::int64_t> Statement::get_i64(int column) const {
    if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) {
        return std::unexpected(type_error(column));
    }
    return sqlite3_column_int64(stmt_, column);
}

Result<std::optional<std::int64_t>> Statement::get_optional_i64(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(TRY(get_i64(column)));
}

Result<std::uint32_t> Statement::get_u32(int column) const {
    const std::int64_t value = TRY(get_i64(column));
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(domain::StoreError::library(
            fmt::format("Integer {} out of range at index {}", value, column)));
    }
    return static_cast<std::uint32_t>(value);
}

Result<std::optional<std::uint32_t>> Statement::get_optional_u32(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<std::uint32_t>{};
    return std::optional<std::uint32_t>(TRY(get_u32(column)));
}

Result<bool> Statement::get_bool(int column) const { return TRY(get_i64(column)) != 0; }

Result<std::string> Statement::get_text(int column) const {
    if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) {
        return std::unexpected(type_error(column));
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<std::optional<std::string>> Statement::get_optional_text(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<std::string>{};
    return std::optional<std::string>(TRY(get_text(column)));
}

Result<std::vector<std::uint8_t>> Statement::get_blob(int column) const {
    if (sqlite3_column_type(stmt_, column) != SQLITE_BLOB) {
        return std::unexpected(type_error(column));
    }
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return std::vector<std::uint8_t>(data, data + size);
}

Result<std::optional<std::vector<std::uint8_t>>> Statement::get_optional_blob(int column) const {
    using Blob = std::vector<std::uint8_t>;
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<Blob>{};
    return std::optional<Blob>(TRY(get_blob(column)));
}

namespace {

constexpr std::string_view kSavepoint = "SAVEPOINT halyx_nested";
constexpr std::string_view kReleaseSavepoint = "RELEASE halyx_nested";
constexpr std::string_view kRollbackToSavepoint = "ROLLBACK TO halyx_nested";

}  // namespace

Result<Transaction> Transaction::begin_with(Connection& connection, std::string_view begin_sql) {
    // Savepoints of one name nest: each RELEASE or ROLLBACK TO reaches the
    // innermost one.
    const bool nested = sqlite3_get_autocommit(connection.handle()) == 0;
    TRY(connection.execute(nested ? kSavepoint : begin_sql));
    return Transaction(&connection, nested);
}

Result<Transaction> Transaction::begin(Connection& connection) {
    return begin_with(connection, "BEGIN DEFERRED");
}

Result<Transaction> Transaction::begin_write(Connection& connection) {
    return begin_with(connection, "BEGIN IMMEDIATE");
}

void Transaction::roll_back() {
    Connection* connection = std::exchange(connection_, nullptr);
    if (nested_) {
        (void)connection->execute(kRollbackToSavepoint);
        (void)connection->execute(kReleaseSavepoint);
    } else if (sqlite3_get_autocommit(connection->handle()) == 0) {
        // SQLite may have rolled back by itself after an I/O error.
        (void)connection->execute("ROLLBACK");
    }
}

Transaction::~Transaction() {
    if (connection_ != nullptr) roll_back();
}

Result<void> Transaction::commit() {
    if (auto done = connection_->execute(nested_ ? kReleaseSavepoint : "COMMIT"); !done) {
        roll_back();
        return std::unexpected(done.error());
    }
    connection_ = nullptr;
    return {};
}

}  // namespace store
