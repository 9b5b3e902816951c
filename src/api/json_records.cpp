#include "api/json_records.h"

#include <string>

namespace api {

namespace {

base::JsonError json_error(base::JsonErrorKind kind, std::string message) {
    return base::JsonError{kind, std::move(message)};
}

}  // namespace

std::expected<const nlohmann::json*, base::JsonError> optional_record_field(
    const nlohmann::json& record, std::string_view key, std::size_t index, std::size_t arity) {
    if (record.is_object()) {
        auto found = record.find(key);
        if (found == record.end()) return nullptr;
        return &*found;
    }
    if (record.is_array()) {
        if (record.size() != arity) {
            return std::unexpected(json_error(base::JsonErrorKind::WrongType,
                                              "record array of " + std::to_string(record.size()) +
                                                  " elements, expected " + std::to_string(arity)));
        }
        return &record[index];
    }
    return std::unexpected(
        json_error(base::JsonErrorKind::WrongType, "expected a record for " + std::string(key)));
}

std::expected<const nlohmann::json*, base::JsonError> record_field(const nlohmann::json& record,
                                                                   std::string_view key,
                                                                   std::size_t index,
                                                                   std::size_t arity) {
    auto field = optional_record_field(record, key, index, arity);
    if (field && *field == nullptr) {
        return std::unexpected(
            json_error(base::JsonErrorKind::MissingKey, "missing field " + std::string(key)));
    }
    return field;
}

std::optional<ErrorDetail> decode_error_body(std::string_view text) {
    auto document = base::parse_strict(text);
    if (!document) return std::nullopt;
    auto detail = record_field(*document, "error", 0, 1);
    if (!detail) return std::nullopt;
    auto code = record_field(**detail, "code", 0, 2);
    auto message = record_field(**detail, "message", 1, 2);
    if (!code || !message) return std::nullopt;
    auto code_text = base::as_string(**code, "code");
    auto message_text = base::as_string(**message, "message");
    if (!code_text || !message_text) return std::nullopt;
    return ErrorDetail{std::move(*code_text), std::move(*message_text)};
}

}  // namespace api
