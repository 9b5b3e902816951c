#pragma once
// The error of one operation on the local store. The store makes it; the
// engine's errors carry it up to the commands, which answer its user_text()
// and, for the status, ask which state problem it stands for.
#include <string>
#include <string_view>

namespace domain {

class StoreError {
  public:
    enum class Kind { Database, InvalidRow, InvalidEnrollment, ServerNotAllowed };

    // A failed SQLite call: its extended result code and SQLite's message.
    static StoreError sqlite(int extended_code, std::string message);
    // Any other failure of the database layer (a value of the wrong type or
    // range, a path SQLite cannot take); it has no SQLite result code.
    static StoreError library(std::string message);
    static StoreError invalid_row() { return StoreError(Kind::InvalidRow); }
    static StoreError invalid_enrollment() { return StoreError(Kind::InvalidEnrollment); }
    static StoreError server_not_allowed() { return StoreError(Kind::ServerNotAllowed); }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The extended SQLite result code of a failed SQLite call, else 0.
    [[nodiscard]] int sqlite_code() const { return sqlite_code_; }
    // The database layer's own description (Database only).
    [[nodiscard]] const std::string& detail() const { return detail_; }

    // The exact text the member sees.
    [[nodiscard]] std::string user_text() const;
    // The diagnostic form: the variant name, with its payload in parentheses.
    [[nodiscard]] std::string debug_text() const;

    bool operator==(const StoreError&) const = default;

  private:
    explicit StoreError(Kind kind) : kind_(kind) {}

    Kind kind_;
    int sqlite_code_ = 0;
    std::string detail_;
};

// Quotes a text the way debug forms print it: in double quotes, with
// backslash, quote and control characters escaped.
[[nodiscard]] std::string quoted(std::string_view text);

}  // namespace domain
