#include "domain/store_error.h"

#include <fmt/format.h>

namespace domain {

StoreError StoreError::sqlite(int extended_code, std::string message) {
    StoreError e(Kind::Database);
    e.sqlite_code_ = extended_code;
    e.detail_ = std::move(message);
    return e;
}

StoreError StoreError::library(std::string message) {
    StoreError e(Kind::Database);
    e.detail_ = std::move(message);
    return e;
}

std::string StoreError::user_text() const {
    switch (kind_) {
        case Kind::Database:
            return "local database error: " + detail_;
        case Kind::InvalidRow:
            return "a saved row is damaged";
        case Kind::InvalidEnrollment:
            return "the saved connection is damaged";
        case Kind::ServerNotAllowed:
            return "the saved server address is not allowed";
    }
    return {};
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string StoreError::debug_text() const {
    switch (kind_) {
        case Kind::Database:
            if (sqlite_code_ != 0) {
                return fmt::format("Database(SqliteFailure(code: {}, message: {}))", sqlite_code_,
                                   quoted(detail_));
            }
            return fmt::format("Database({})", quoted(detail_));
        case Kind::InvalidRow:
            return "InvalidRow";
        case Kind::InvalidEnrollment:
            return "InvalidEnrollment";
        case Kind::ServerNotAllowed:
            return "ServerNotAllowed";
    }
    return {};
}

}  // namespace domain
