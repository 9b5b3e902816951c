#include "store/notices.h"

#include "base/local_day.h"
#include "store/row_reader.h"

namespace store {

namespace {

constexpr std::string_view kNameNotice = "vostrel_halyx_name";
constexpr std::string_view kPrivacyNotice = "privacy_notice";

constexpr std::string_view kSelectNotice = "SELECT state FROM notices WHERE name = ?1";
constexpr std::string_view kUpsertNotice =
    "INSERT INTO notices (name, state) VALUES (?1, ?2)\n"
    "             ON CONFLICT (name) DO UPDATE SET state = excluded.state";

constexpr std::string_view kUpsertTotalsPeriod =
    "INSERT INTO preferences (id, totals_period) VALUES (1, ?1)\n"
    "             ON CONFLICT (id) DO UPDATE SET totals_period = excluded.totals_period";

constexpr std::string_view kSelectTotalsPeriod =
    "SELECT totals_period FROM preferences WHERE id = 1";

Result<std::optional<std::string>> read_notice(Connection& db, std::string_view name) {
    return optional_row(
        db, kSelectNotice, [](const Statement& row) { return RowReader(row).text(); }, name);
}

Result<void> save_notice(Connection& db, std::string_view name, std::string_view state) {
    return run_statement(db, kUpsertNotice, name, state);
}

}  // namespace

Result<std::optional<NameNotice>> read_name_notice(Connection& db) {
    const auto state = TRY(read_notice(db, kNameNotice));
    if (!state) return std::optional<NameNotice>{};
    // Only "due" shows the notice again; an unknown state must not bring back
    // a notice the member may already have dismissed.
    return std::optional<NameNotice>(*state == "due" ? NameNotice::Due : NameNotice::Seen);
}

Result<void> save_name_notice(Connection& db, bool seen) {
    return save_notice(db, kNameNotice, seen ? "seen" : "due");
}

Result<std::optional<std::string>> read_privacy_notice(Connection& db) {
    return read_notice(db, kPrivacyNotice);
}

Result<void> save_privacy_notice(Connection& db, std::string_view version) {
    return save_notice(db, kPrivacyNotice, version);
}

Result<void> save_totals_period(Connection& db, domain::TotalsPeriod period) {
    return run_statement(db, kUpsertTotalsPeriod, domain::totals_period_text(period));
}

Result<domain::TotalsPeriod> read_totals_period(Connection& db) {
    const auto text = TRY(optional_row(db, kSelectTotalsPeriod,
                                       [](const Statement& row) { return RowReader(row).text(); }));
    if (!text) return domain::TotalsPeriod::Week;
    return domain::totals_period_from_text(*text).value_or(domain::TotalsPeriod::Week);
}

}  // namespace store
