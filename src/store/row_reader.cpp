#include "store/row_reader.h"

#include "base/uuid_forms.h"

namespace store {

Result<base::DateTime> stored_time(std::int64_t millis) {
    const auto time = base::datetime_from_millis(millis);
    if (!time) return std::unexpected(domain::StoreError::invalid_row());
    return *time;
}

Result<std::string> RowReader::uuid() { return std::move(TRY(stored_uuid()).canonical); }

Result<RowReader::StoredUuid> RowReader::stored_uuid() {
    std::string stored = TRY(text());
    auto canonical = base::read_any_uuid_form(stored);
    if (!canonical) return std::unexpected(domain::StoreError::invalid_row());
    return StoredUuid{std::move(*canonical), std::move(stored)};
}

Result<std::optional<std::string>> RowReader::optional_uuid() {
    const auto text = TRY(optional_text());
    if (!text) return std::optional<std::string>{};
    auto canonical = base::read_any_uuid_form(*text);
    if (!canonical) return std::unexpected(domain::StoreError::invalid_row());
    return std::optional<std::string>(std::move(*canonical));
}

Result<base::DateTime> RowReader::time() { return stored_time(TRY(i64())); }

Result<std::optional<base::DateTime>> RowReader::optional_time() {
    const auto millis = TRY(optional_i64());
    if (!millis) return std::optional<base::DateTime>{};
    return std::optional<base::DateTime>(TRY(stored_time(*millis)));
}

}  // namespace store
