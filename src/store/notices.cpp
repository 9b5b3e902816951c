#include "store/notices.h"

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

Result<std::optional<std::string>> read_notice(Connection& db, std::string_view name) {
    auto statement = db.prepare(kSelectNotice);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = statement->bind_all(name); !bound) return std::unexpected(bound.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    auto state = statement->get_text(0);
    if (!state) return std::unexpected(state.error());
    return std::optional<std::string>(std::move(*state));
}

Result<void> save_notice(Connection& db, std::string_view name, std::string_view state) {
    auto saved = db.execute(kUpsertNotice, name, state);
    if (!saved) return std::unexpected(saved.error());
    return {};
}

}  // namespace

Result<std::optional<NameNotice>> read_name_notice(Connection& db) {
    auto state = read_notice(db, kNameNotice);
    if (!state) return std::unexpected(state.error());
    if (!*state) return std::optional<NameNotice>{};
    // Only "due" shows the notice again; an unknown state must not bring back
    // a notice the member may already have dismissed.
    return std::optional<NameNotice>(**state == "due" ? NameNotice::Due : NameNotice::Seen);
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

bool privacy_version_accepted(const std::optional<std::string>& stored) {
    // Versions are dates written the same way, so the byte order of the texts
    // is the order of the dates; std::string_view compares bytes as unsigned.
    return stored && std::string_view(*stored) >= kPrivacyNoticeVersion;
}

Result<void> save_totals_period(Connection& db, TotalsPeriod period) {
    auto saved = db.execute(kUpsertTotalsPeriod, period == TotalsPeriod::Week ? "week" : "month");
    if (!saved) return std::unexpected(saved.error());
    return {};
}

}  // namespace store
