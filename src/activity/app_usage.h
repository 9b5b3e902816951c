#pragma once
// The per-entry accumulator of application use, and the plain summary built
// from it before it is sealed.
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity/app_usage_error.h"
#include "base/clock.h"
#include "base/secret_buffer.h"

namespace activity {

using UsageDuration = std::chrono::nanoseconds;

struct AppSample {
    std::string name;  // at most 64 characters, never empty
    base::MonoTime taken;
    UsageDuration credit{};  // at most 10 s
};

struct AppUsageTracker {
    std::vector<AppSample> pending;
    std::optional<base::MonoTime> last_sample;
    std::map<std::string, UsageDuration> totals;  // ordered by the name's bytes
    std::optional<std::string> current_entry;
};

void reset_app_usage(AppUsageTracker& tracker);

// Adds one observation of the application in use for the running entry. The
// name is cleaned first (white space, path, control characters, 64
// characters at most); a name that cleans to nothing adds no time. Time is
// credited once input has been seen after the sample was taken, that is when
// the sample is at least `idle` old.
void record_app_sample(AppUsageTracker& tracker, std::string_view entry_id, base::MonoTime now,
                       std::chrono::seconds idle, const std::optional<std::string>& name);

// Credits every pending sample (a manual stop credits the idle stretch too).
void fold_app_usage_samples(AppUsageTracker& tracker);

// The padded JSON plaintext of the entry's summary, for an entry that lasted
// entry_length; none when there is nothing to store (another entry, or no
// application with whole seconds). Fails with TooLarge past 16,384 bytes, and
// with Encoding when entry_id is not a UUID or a name is not valid UTF-8.
[[nodiscard]] std::expected<std::optional<base::SecretBuffer>, AppUsageError> app_usage_plaintext(
    const AppUsageTracker& tracker, std::string_view entry_id, UsageDuration entry_length);

}  // namespace activity
