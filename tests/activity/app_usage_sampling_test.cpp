#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "activity/app_usage.h"
#include "support/fake_clock.h"

namespace {

using namespace std::chrono_literals;
using activity::AppSample;
using activity::AppUsageTracker;
using activity::UsageDuration;
using Totals = std::map<std::string, UsageDuration>;

constexpr std::string_view kEntry = "3f2b8c1e-0d4a-4e5b-9c6d-7e8f90a1b2c3";
constexpr std::string_view kOtherEntry = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";

class AppUsageSampling : public testing::Test {
  protected:
    void sample(std::optional<std::string> name, std::chrono::seconds idle = 0s,
                std::string_view entry = kEntry) {
        activity::record_app_sample(tracker, entry, clock.monotonic(), idle, name);
    }
    void sample_after(base::Duration gap, std::optional<std::string> name,
                      std::chrono::seconds idle = 0s) {
        clock.advance(gap);
        sample(std::move(name), idle);
    }

    // Whole seconds since the monotonic clock's origin.
    std::chrono::seconds since_origin() const {
        return std::chrono::floor<std::chrono::seconds>(clock.monotonic().time_since_epoch());
    }

    support::FakeClock clock;
    AppUsageTracker tracker;
};

// ---- Credit ----

TEST_F(AppUsageSampling, FirstSampleOfAnEntryCreditsNothing) {
    sample("tool");
    EXPECT_EQ(tracker.totals, (Totals{{"tool", 0s}}));
    EXPECT_TRUE(tracker.pending.empty());
    EXPECT_EQ(tracker.current_entry, kEntry);
    EXPECT_EQ(tracker.last_sample, clock.monotonic());
}

struct CreditCase {
    const char* label;
    base::Duration gap;
    UsageDuration credit;
};

class SampleCredit : public AppUsageSampling, public testing::WithParamInterface<CreditCase> {};

TEST_P(SampleCredit, IsTheTimeSinceTheLastSampleUpToTenSeconds) {
    sample("tool");
    sample_after(GetParam().gap, "tool");
    EXPECT_EQ(tracker.totals, (Totals{{"tool", GetParam().credit}}));
}

INSTANTIATE_TEST_SUITE_P(Gaps, SampleCredit,
                         testing::Values(CreditCase{"none", 0s, 0s},
                                         CreditCase{"usual", 3200ms, 3200ms},
                                         CreditCase{"just_below_cap", 9'999'999us, 9'999'999us},
                                         CreditCase{"at_cap", 10s, 10s},
                                         CreditCase{"long", 25s, 10s}),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

TEST_F(AppUsageSampling, SampleEarlierThanTheLastOneCreditsNothing) {
    const base::MonoTime first = clock.monotonic();
    sample("tool");
    activity::record_app_sample(tracker, kEntry, first - 3s, 0s, "tool");
    EXPECT_EQ(tracker.totals, (Totals{{"tool", 0s}}));
    // The earlier moment is the one the next credit is measured from.
    activity::record_app_sample(tracker, kEntry, first + 1s, 0s, "tool");
    EXPECT_EQ(tracker.totals, (Totals{{"tool", 4s}}));
}

TEST_F(AppUsageSampling, CreditsAddUpPerName) {
    sample("editor");
    sample_after(5s, "editor");
    sample_after(4s, "browser");
    sample_after(5s, "editor");
    EXPECT_EQ(tracker.totals, (Totals{{"browser", 4s}, {"editor", 10s}}));
}

class CreditLost : public AppUsageSampling,
                   public testing::WithParamInterface<std::optional<std::string>> {};

// Without a usable name the interval belongs to no application, and the next
// sample starts counting from this one.
TEST_P(CreditLost, WhenTheSampleHasNoUsableName) {
    sample("tool");
    sample_after(5s, GetParam());
    EXPECT_TRUE(tracker.pending.empty());
    sample_after(3s, "tool");
    EXPECT_EQ(tracker.totals, (Totals{{"tool", 3s}}));
}

INSTANTIATE_TEST_SUITE_P(Names, CreditLost,
                         testing::Values(std::nullopt, std::optional<std::string>("C:\\Apps\\"),
                                         std::optional<std::string>(" \t\u3000 "),
                                         std::optional<std::string>("\x01\x1f\x7f")));

// ---- Names ----

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// 100 printable characters, all different from their neighbours, so that a
// cut in the wrong place shows.
std::string hundred_letters() {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_+()[]";
    std::string text;
    for (std::size_t i = 0; i < 100; ++i) text.push_back(kAlphabet[i % kAlphabet.size()]);
    return text;
}

// 70 printable characters with control characters after every fifth one.
std::string seventy_with_controls() {
    std::string text;
    for (int i = 0; i < 70; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
        if (i % 5 == 4) text += (i % 2 == 0) ? "\x01\x7f" : "\u0085\u009f";
    }
    return text;
}

std::string first_64_of_seventy() {
    std::string text;
    for (int i = 0; i < 64; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

struct NameCase {
    const char* label;
    std::string raw;
    std::optional<std::string> kept;  // none: no sample at all
};

void PrintTo(const NameCase& name_case, std::ostream* out) { *out << name_case.label; }

class NameCleaning : public AppUsageSampling, public testing::WithParamInterface<NameCase> {};

TEST_P(NameCleaning, KeepsTheShortPrintableName) {
    sample(GetParam().raw);
    if (GetParam().kept) {
        EXPECT_EQ(tracker.totals, (Totals{{*GetParam().kept, 0s}}));
    } else {
        EXPECT_TRUE(tracker.totals.empty());
    }
    EXPECT_TRUE(tracker.pending.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameCleaning,
    testing::Values(
        NameCase{"windows_path", "  C:\\Program Files\\Tool\\tool.exe  ", "tool.exe"},
        NameCase{"unix_path", "/usr/bin/tool", "tool"},
        NameCase{"slashes_without_leading_slash", "C:/Apps/x.exe", "C:/Apps/x.exe"},
        NameCase{"backslash_in_unix_path", "/home/me/a\\b", "a\\b"},
        NameCase{"leading_slash_after_blanks", " \t/opt/My App/bin/ app \n", "app"},
        NameCase{"ends_in_backslash", "C:\\Apps\\", std::nullopt},
        NameCase{"only_a_slash", "/", std::nullopt},
        NameCase{"unicode_blanks", "\u00a0\u3000Editor\u2003\u205f", "Editor"},
        NameCase{"plain", "Text Editor", "Text Editor"},
        NameCase{"controls_removed", "Fire\afo\u009fx", "Firefox"},
        NameCase{"blank_after_control_trimmed", "\x01 App \x1b", "App"},
        NameCase{"only_controls", "\x02\x03", std::nullopt},
        NameCase{"broken_utf8_replaced", "Bad\xff-byte", "Bad\ufffd-byte"},
        NameCase{"hundred_characters", hundred_letters(), hundred_letters().substr(0, 64)},
        NameCase{"controls_do_not_count", seventy_with_controls(), first_64_of_seventy()},
        NameCase{"characters_not_bytes", repeated("\u00e9", 100), repeated("\u00e9", 64)},
        NameCase{"four_byte_characters", repeated("\U0001F600", 70), repeated("\U0001F600", 64)},
        NameCase{"blank_at_the_cut_trimmed", repeated("x", 63) + " tail", repeated("x", 63)}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// ---- Idle time ----

// The member stops touching the computer right after the first sample; the
// samples of the next minute wait for input.
TEST_F(AppUsageSampling, IdleStretchStaysPendingUntilInputIsSeen) {
    sample("editor");
    for (int i = 1; i <= 12; ++i) sample_after(5s, "editor", std::chrono::seconds{5 * i});

    EXPECT_EQ(tracker.totals, (Totals{{"editor", 0s}}));
    ASSERT_EQ(tracker.pending.size(), 12u);
    for (const AppSample& pending : tracker.pending) EXPECT_EQ(pending.credit, 5s);

    sample_after(5s, "browser", 0s);
    EXPECT_TRUE(tracker.pending.empty());
    EXPECT_EQ(tracker.totals, (Totals{{"browser", 5s}, {"editor", 60s}}));
}

TEST_F(AppUsageSampling, InputSeenPartwayCreditsTheSamplesUpToIt) {
    sample("s0");
    sample_after(5s, "s5", 5s);
    sample_after(5s, "s10", 10s);
    sample_after(5s, "s15", 15s);
    // Input at second 12: samples taken up to then are credited.
    sample_after(5s, "s20", 8s);

    EXPECT_EQ(tracker.totals, (Totals{{"s0", 0s}, {"s10", 5s}, {"s5", 5s}}));
    ASSERT_EQ(tracker.pending.size(), 2u);
    EXPECT_EQ(tracker.pending[0].name, "s15");
    EXPECT_EQ(tracker.pending[1].name, "s20");
}

TEST_F(AppUsageSampling, SampleTakenAtTheLastInputIsCredited) {
    sample("tool");
    sample_after(5s, "tool");
    sample_after(5s, "tool", 5s);
    EXPECT_EQ(tracker.totals, (Totals{{"tool", 5s}}));
    ASSERT_EQ(tracker.pending.size(), 1u);
    EXPECT_EQ(tracker.pending[0].taken, clock.monotonic());
}

// An idle time reaching back before the clock's origin cannot name a moment;
// the sample then counts as active rather than waiting forever.
TEST_F(AppUsageSampling, IdleBeyondTheClocksOriginCreditsAtOnce) {
    for (const bool to_the_limit : {false, true}) {
        SCOPED_TRACE(to_the_limit ? "largest idle time" : "just past the origin");
        activity::reset_app_usage(tracker);
        sample("tool");
        clock.advance(5s);
        sample("tool", to_the_limit ? std::chrono::seconds::max() : since_origin() + 1s);
        EXPECT_TRUE(tracker.pending.empty());
        EXPECT_EQ(tracker.totals, (Totals{{"tool", 5s}}));
    }
}

TEST_F(AppUsageSampling, IdleUpToTheClocksOriginStillWaits) {
    sample("tool");
    clock.advance(5s);
    sample("tool", since_origin());
    EXPECT_EQ(tracker.pending.size(), 1u);
}

// ---- Entries ----

TEST_F(AppUsageSampling, SampleOfAnotherEntryStartsOver) {
    sample("editor");
    sample_after(5s, "editor");
    sample_after(5s, "browser", 60s);
    ASSERT_EQ(tracker.pending.size(), 1u);

    clock.advance(5s);
    sample("terminal", 60s, kOtherEntry);
    EXPECT_EQ(tracker.current_entry, kOtherEntry);
    EXPECT_TRUE(tracker.totals.empty());
    ASSERT_EQ(tracker.pending.size(), 1u);
    EXPECT_EQ(tracker.pending[0].name, "terminal");
    EXPECT_EQ(tracker.pending[0].credit, 0s);

    clock.advance(3s);
    sample("terminal", 0s, kOtherEntry);
    EXPECT_EQ(tracker.totals, (Totals{{"terminal", 3s}}));
}

TEST_F(AppUsageSampling, FoldCreditsEveryPendingSample) {
    sample("editor");
    sample_after(5s, "editor", 5s);
    sample_after(4s, "browser", 9s);
    ASSERT_EQ(tracker.pending.size(), 2u);

    activity::fold_app_usage_samples(tracker);
    EXPECT_TRUE(tracker.pending.empty());
    EXPECT_EQ(tracker.totals, (Totals{{"browser", 4s}, {"editor", 5s}}));
    EXPECT_EQ(tracker.current_entry, kEntry);
}

TEST_F(AppUsageSampling, ResetEmptiesTheTracker) {
    sample("editor");
    sample_after(5s, "editor", 5s);
    activity::reset_app_usage(tracker);
    EXPECT_TRUE(tracker.pending.empty());
    EXPECT_TRUE(tracker.totals.empty());
    EXPECT_FALSE(tracker.last_sample);
    EXPECT_FALSE(tracker.current_entry);

    // The next sample is the first one again, even for the same entry.
    sample_after(5s, "editor");
    EXPECT_EQ(tracker.totals, (Totals{{"editor", 0s}}));
}

}  // namespace
