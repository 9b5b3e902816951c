#include "support/store_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace support {

void insert_enrollment(store::Connection& db, const EnrollmentRow& row) {
    const std::vector<std::uint8_t> key(row.key_length, 0x42);
    auto done = db.execute(
        "INSERT OR REPLACE INTO enrollment (id, server_url, device_id, organization_name, "
        "member_name, public_key, capture_template, idle_minutes, track_app_usage) "
        "VALUES (1, ?1, ?2, 'Quenmarlo Labs', 'Ada', ?3, ?4, ?5, ?6)",
        row.server_url, row.device_id, key, row.capture_template, row.idle_minutes,
        static_cast<std::int64_t>(row.track_app_usage));
    if (!done) throw std::runtime_error(done.error().user_text());
}

std::int64_t query_int(store::Connection& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    if (!statement) throw std::runtime_error(statement.error().user_text());
    auto row = statement->step();
    if (!row || !*row) throw std::runtime_error("no row for " + sql);
    auto value = statement->get_i64(0);
    if (!value) throw std::runtime_error(value.error().user_text());
    return *value;
}

std::optional<std::string> query_text(store::Connection& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    if (!statement) throw std::runtime_error(statement.error().user_text());
    auto row = statement->step();
    if (!row || !*row) return std::nullopt;
    auto value = statement->get_optional_text(0);
    if (!value) throw std::runtime_error(value.error().user_text());
    return *value;
}

store::Connection raw_connection(const std::filesystem::path& file) {
    auto db = store::Connection::open(file.string());
    if (!db) throw std::runtime_error(db.error().user_text());
    return std::move(*db);
}

std::int64_t ms_at(int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days day = year{2026} / December / 18;
    return duration_cast<milliseconds>(
               (day + hours{hour} + minutes{minute} + seconds{second}).time_since_epoch())
        .count();
}

}  // namespace support
