#pragma once
// Small helpers for tests that look into or prepare a real store.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "store/connection.h"

namespace support {

inline constexpr const char* kServerUrl = "https://tracker.example.test";
inline constexpr const char* kDeviceId = "6f1c1c4e-8f7a-4d3b-9a52-3c1f0e9d2b71";

struct EnrollmentRow {
    std::string server_url = kServerUrl;
    std::string device_id = kDeviceId;
    std::size_t key_length = 32;
    std::string capture_template = "every_5_min";
    std::int64_t idle_minutes = 5;
    bool track_app_usage = false;
};

// Writes the single enrollment row (replacing one that exists).
void insert_enrollment(store::Connection& db, const EnrollmentRow& row = {});

// Runs a query whose single row's first column is an integer.
std::int64_t query_int(store::Connection& db, const std::string& sql);
std::optional<std::string> query_text(store::Connection& db, const std::string& sql);

// A connection without the agent's settings, as another program would open
// the file (foreign keys off), to plant rows the agent itself never writes.
store::Connection raw_connection(const std::filesystem::path& file);

// Unix milliseconds of a UTC time of day on 2026-12-18.
std::int64_t ms_at(int hour, int minute, int second = 0);

}  // namespace support
