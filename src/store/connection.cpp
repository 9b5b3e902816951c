#include "store/connection.h"

#include <fmt/format.h>
#include <limits>
#include <utility>

namespace store {

namespace {

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

}  // namespace

Result<Connection> Connection::open(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return std::unexpected(StoreError::library("the database path cannot be handed to SQLite"));
    }
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        StoreError error = db != nullptr
                               ? StoreError::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db))
                               : StoreError::sqlite(rc, sqlite3_errstr(rc));
        sqlite3_close(db);
        return std::unexpected(std::move(error));
    }
    Connection connection(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    return connection;
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

StoreError Connection::error_of(int rc) const {
    if (db_ != nullptr && sqlite3_extended_errcode(db_) == rc) {
        return StoreError::sqlite(rc, sqlite3_errmsg(db_));
    }
    return StoreError::sqlite(rc, sqlite3_errstr(rc));
}

Result<void> Connection::execute_batch(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return std::unexpected(StoreError::sqlite(sqlite3_extended_errcode(db_), std::move(text)));
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error_of(sqlite3_extended_errcode(db_)));
    return Statement(db_, stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_error_(other.bind_error_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        bind_error_ = other.bind_error_;
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::keep_bind_error(int rc) {
    if (rc != SQLITE_OK && bind_error_ == SQLITE_OK) bind_error_ = rc;
}

Statement& Statement::bind(int index, std::int64_t value) {
    keep_bind_error(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    keep_bind_error(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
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

StoreError Statement::parameter_count_error(std::size_t given, int expected) {
    return StoreError::library(fmt::format(
        "Wrong number of parameters passed to query. Got {}, needed {}", given, expected));
}

Result<bool> Statement::step() {
    if (bind_error_ != SQLITE_OK) {
        return std::unexpected(StoreError::sqlite(bind_error_, sqlite3_errstr(bind_error_)));
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(StoreError::sqlite(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)));
}

Result<void> Statement::run() {
    for (;;) {
        if (!TRY(step())) return {};
    }
}

StoreError Statement::type_error(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return StoreError::library(fmt::format("Invalid column type {} at index: {}, name: {}",
                                           type_name(sqlite3_column_type(stmt_, column)), column,
                                           name != nullptr ? name : "?"));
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
        return std::unexpected(StoreError::library(
            fmt::format("Integer {} out of range at index {}", value, column)));
    }
    return static_cast<std::uint32_t>(value);
}

Result<std::optional<std::uint32_t>> Statement::get_optional_u32(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::optional<std::uint32_t>{};
    return std::optional<std::uint32_t>(TRY(get_u32(column)));
}

Result<bool> Statement::get_bool(int column) const {
    return TRY(get_i64(column)) != 0;
}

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

Result<Transaction> Transaction::begin(Connection& connection) {
    TRY(connection.execute_batch("BEGIN DEFERRED"));
    return Transaction(&connection);
}

Transaction::~Transaction() {
    if (connection_ != nullptr) (void)connection_->execute_batch("ROLLBACK");
}

Result<void> Transaction::commit() {
    Connection* connection = std::exchange(connection_, nullptr);
    if (auto done = connection->execute_batch("COMMIT"); !done) {
        (void)connection->execute_batch("ROLLBACK");
        return std::unexpected(done.error());
    }
    return {};
}

}  // namespace store
