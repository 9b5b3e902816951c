#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activity/app_usage.h"
#include "activity/app_usage_error.h"

namespace {

using namespace std::chrono_literals;
using activity::AppUsageError;
using activity::AppUsageTracker;
using activity::UsageDuration;
using Totals = std::map<std::string, UsageDuration>;
using Apps = std::vector<std::pair<std::string, std::uint64_t>>;

constexpr std::string_view kEntry = "3f2b8c1e-0d4a-4e5b-9c6d-7e8f90a1b2c3";

AppUsageTracker tracker_of(Totals totals, std::string_view entry = kEntry) {
    AppUsageTracker tracker;
    tracker.current_entry = std::string(entry);
    tracker.totals = std::move(totals);
    return tracker;
}

// The summary text, which must exist.
std::string summary_text(const AppUsageTracker& tracker, UsageDuration entry_length = 1h) {
    auto plain = activity::app_usage_plaintext(tracker, kEntry, entry_length);
    if (!plain) {
        ADD_FAILURE() << plain.error().debug_text();
        return {};
    }
    if (!*plain) {
        ADD_FAILURE() << "no summary";
        return {};
    }
    return std::string((*plain)->text());
}

// The "apps" pairs of a summary, in their written order.
Apps apps_of(const std::string& text) {
    Apps apps;
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json.at("v"), 1);
    EXPECT_EQ(json.at("entry"), kEntry);
    for (const auto& pair : json.at("apps")) {
        EXPECT_EQ(pair.size(), 2u);
        apps.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::uint64_t>());
    }
    return apps;
}

// ---- The exact text ----

TEST(AppUsageSummary, IsCompactJsonPaddedWithSpaces) {
    const std::string text = summary_text(tracker_of({{"Caf\u00e9 \"Noir\"", 120s},
                                                      {"back\\slash", 7s},
                                                      {"\u65e5\u672c\u8a9e", 30s},
                                                      {"tab\there\x01", 1500ms}}));
    const std::string json =
        "{\"v\":1,\"entry\":\"3f2b8c1e-0d4a-4e5b-9c6d-7e8f90a1b2c3\",\"apps\":["
        "[\"Caf\u00e9 \\\"Noir\\\"\",120],"
        "[\"\u65e5\u672c\u8a9e\",30],"
        "[\"back\\\\slash\",7],"
        "[\"tab\\there\\u0001\",1]]}";
    EXPECT_EQ(text, json + std::string(4096 - json.size(), ' '));
}

TEST(AppUsageSummary, EntryIsWrittenInLowerCase) {
    const std::string upper = "3F2B8C1E-0D4A-4E5B-9C6D-7E8F90A1B2C3";
    auto plain = activity::app_usage_plaintext(tracker_of({{"tool", 5s}}, upper), upper, 1h);
    ASSERT_TRUE(plain && *plain);
    EXPECT_TRUE((*plain)->text().starts_with(
        R"({"v":1,"entry":"3f2b8c1e-0d4a-4e5b-9c6d-7e8f90a1b2c3","apps":)"));
}

// ---- Seconds and order ----

struct AppsCase {
    const char* label;
    Totals totals;
    UsageDuration entry_length;
    Apps apps;
};

class SummaryApps : public testing::TestWithParam<AppsCase> {};

TEST_P(SummaryApps, AreFittedToTheEntryAndSorted) {
    EXPECT_EQ(apps_of(summary_text(tracker_of(GetParam().totals), GetParam().entry_length)),
              GetParam().apps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryApps,
    testing::Values(
        AppsCase{"longer_than_the_entry", {{"name", 90s}}, 60s, {{"name", 60}}},
        AppsCase{"two_scaled_together", {{"a", 60s}, {"b", 30s}}, 60s, {{"a", 40}, {"b", 20}}},
        AppsCase{"just_longer_than_the_entry",
                 {{"a", 31s}, {"b", 30'500ms}},
                 61s,
                 {{"a", 30}, {"b", 30}}},
        AppsCase{"exactly_the_entry", {{"a", 30s}, {"b", 30s}}, 60s, {{"a", 30}, {"b", 30}}},
        AppsCase{"shorter_than_the_entry", {{"a", 12'700ms}}, 1h, {{"a", 12}}},
        AppsCase{"fraction_dropped", {{"a", 59'999ms}}, 1h, {{"a", 59}}},
        AppsCase{"scaled_fraction_dropped", {{"a", 100s}}, 59'500ms, {{"a", 59}}},
        // 49 s × 1/49 is 0.9999999999999999 in double precision.
        AppsCase{"rounded_to_the_nanosecond", {{"a", 49s}}, 1s, {{"a", 1}}},
        AppsCase{"under_a_second_left_out", {{"a", 900ms}, {"b", 5s}}, 1h, {{"b", 5}}},
        AppsCase{"scaled_below_a_second_left_out", {{"a", 100s}, {"b", 1s}}, 50s, {{"a", 49}}},
        AppsCase{"ties_in_name_order", {{"b", 5s}, {"a", 5s}}, 1h, {{"a", 5}, {"b", 5}}},
        AppsCase{"largest_first",
                 {{"m", 30s}, {"z", 30s}, {"a", 10s}, {"q", 45s}},
                 1h,
                 {{"q", 45}, {"m", 30}, {"z", 30}, {"a", 10}}}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

std::string app_name(int i) { return "app" + std::to_string(100 + i); }

// 41 applications, app100 with 98 s up to app140 with 138 s.
TEST(AppUsageSummary, BeyondFortyAppsTheSmallestBecomeOther) {
    Totals totals;
    for (int i = 0; i <= 40; ++i) totals[app_name(i)] = std::chrono::seconds{98 + i};

    Apps expected;
    for (int i = 40; i >= 2; --i) expected.emplace_back(app_name(i), 98 + i);
    // Other is last even though its 98 + 99 seconds outweigh every other.
    expected.emplace_back("Other", 98 + 99);
    EXPECT_EQ(apps_of(summary_text(tracker_of(totals), 24h)), expected);
}

// Enough equal applications that an unstable sort would show.
TEST(AppUsageSummary, EqualSecondsKeepNameOrderAmongMany) {
    Totals totals;
    Apps expected;
    for (int i = 0; i < 30; ++i) totals[app_name(i)] = i % 3 == 0 ? 9s : 4s;
    for (int i = 0; i < 30; i += 3) expected.emplace_back(app_name(i), 9);
    for (int i = 0; i < 30; ++i) {
        if (i % 3 != 0) expected.emplace_back(app_name(i), 4);
    }
    EXPECT_EQ(apps_of(summary_text(tracker_of(totals))), expected);
}

TEST(AppUsageSummary, FortyAppsAreAllWritten) {
    Totals totals;
    Apps expected;
    for (int i = 1; i <= 40; ++i) totals[app_name(i)] = std::chrono::seconds{i};
    for (int i = 40; i >= 1; --i) expected.emplace_back(app_name(i), i);
    EXPECT_EQ(apps_of(summary_text(tracker_of(totals))), expected);
}

// ---- Nothing to store ----

struct NothingCase {
    const char* label;
    AppUsageTracker tracker;
    UsageDuration entry_length;
};

class NoSummary : public testing::TestWithParam<NothingCase> {};

TEST_P(NoSummary, IsBuilt) {
    auto plain = activity::app_usage_plaintext(GetParam().tracker, kEntry, GetParam().entry_length);
    ASSERT_TRUE(plain) << plain.error().debug_text();
    EXPECT_FALSE(*plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoSummary,
    testing::Values(NothingCase{"another_entry",
                                tracker_of({{"tool", 10s}}, "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"),
                                1h},
                    NothingCase{"no_entry", AppUsageTracker{}, 1h},
                    NothingCase{"no_totals", tracker_of({}), 1h},
                    NothingCase{"only_under_a_second", tracker_of({{"tool", 900ms}}), 1h},
                    NothingCase{"zero_length_entry", tracker_of({{"tool", 10s}}), 0s},
                    NothingCase{"negative_length_entry", tracker_of({{"tool", 10s}}), -5s}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// ---- Size ----

// A summary of one application, 1 second, whose JSON text is `length` bytes.
AppUsageTracker tracker_with_json_length(std::size_t length) {
    const std::size_t frame =
        (std::string(R"({"v":1,"entry":")") + std::string(kEntry) + R"(","apps":[["",1]]})").size();
    return tracker_of({{std::string(length - frame, 'x'), 1s}});
}

struct PaddingCase {
    std::size_t json_length;
    std::size_t padded_length;
};

class SummaryPadding : public testing::TestWithParam<PaddingCase> {};

TEST_P(SummaryPadding, FillsTheLastBlockWithSpaces) {
    const std::string text = summary_text(tracker_with_json_length(GetParam().json_length));
    ASSERT_EQ(text.size(), GetParam().padded_length);
    EXPECT_TRUE(text.substr(0, GetParam().json_length).ends_with("]]}"));
    EXPECT_EQ(text.substr(GetParam().json_length),
              std::string(GetParam().padded_length - GetParam().json_length, ' '));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SummaryPadding,
                         testing::Values(PaddingCase{4095, 4096}, PaddingCase{4096, 4096},
                                         PaddingCase{4097, 8192}, PaddingCase{8192, 8192},
                                         PaddingCase{12289, 16384}, PaddingCase{16384, 16384}));

TEST(AppUsageSummary, BeyondTheLimitIsTooLarge) {
    auto one_long = activity::app_usage_plaintext(tracker_with_json_length(16385), kEntry, 1h);
    ASSERT_FALSE(one_long);
    EXPECT_EQ(one_long.error(), AppUsageError::too_large());

    Totals totals;
    for (int i = 1; i <= 40; ++i) totals[std::string(500, 'a' + i % 26) + app_name(i)] = 1s;
    auto many = activity::app_usage_plaintext(tracker_of(totals), kEntry, 1h);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error(), AppUsageError::too_large());
}

// ---- Encoding ----

TEST(AppUsageSummary, NameThatIsNotUtf8CannotBeEncoded) {
    auto plain = activity::app_usage_plaintext(tracker_of({{"bad\xc3(", 5s}}), kEntry, 1h);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), AppUsageError::encoding());
}

TEST(AppUsageSummary, EntryThatIsNotAUuidCannotBeEncoded) {
    auto plain =
        activity::app_usage_plaintext(tracker_of({{"tool", 5s}}, "entry-7"), "entry-7", 1h);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), AppUsageError::encoding());
}

}  // namespace
