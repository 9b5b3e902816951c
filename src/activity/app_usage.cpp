#include "activity/app_usage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>
#include <utility>

#include "base/utf8.h"
#include "base/uuid.h"

namespace activity {

namespace {

constexpr UsageDuration kMaxCredit = std::chrono::seconds{10};
constexpr std::size_t kMaxNameChars = 64;
constexpr std::size_t kMaxListedApps = 40;
constexpr std::size_t kPlaintextLimit = 16'384;
constexpr std::size_t kPaddingBlock = 4096;

// ---- Names ----

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The name as it is counted: the platform may hand over a full executable
// path, of either path style, and the summary must stay short and printable.
// Empty when nothing is left.
std::string clean_app_name(std::string_view raw) {
    // Each maximal ill-formed subsequence becomes one U+FFFD, so that a name
    // with broken bytes still yields a name, and everything kept from it is
    // valid UTF-8.
    const std::u32string chars = base::decode_utf8(raw, base::Utf8Repair::EachSubsequence);
    std::u32string_view name = base::trim_white_space(chars);
    // Only a name that begins with "/" is a Unix path; anything else may be a
    // Windows path, in which "/" can appear but "\" separates.
    const char32_t separator = !name.empty() && name.front() == U'/' ? U'/' : U'\\';
    if (const auto last = name.rfind(separator); last != std::u32string_view::npos) {
        name.remove_prefix(last + 1);
    }
    std::u32string kept;
    kept.reserve(kMaxNameChars);
    for (const char32_t c : name) {
        if (is_control(c)) continue;
        kept.push_back(c);
        if (kept.size() == kMaxNameChars) break;
    }
    return base::encode_utf8(base::trim_white_space(kept));
}

// ---- Settling ----

// Samples taken at or before this moment have seen input after them. A
// cut-off before the clock's origin cannot be represented; then every sample
// so far counts as followed by input.
base::MonoTime settle_cut_off(base::MonoTime now, std::chrono::seconds idle) {
    if (idle <= std::chrono::seconds::zero()) return now;
    if (idle > std::chrono::floor<std::chrono::seconds>(now.time_since_epoch())) return now;
    return now - idle;
}

void credit(AppUsageTracker& tracker, AppSample&& sample) {
    auto [total, inserted] = tracker.totals.try_emplace(std::move(sample.name), sample.credit);
    if (!inserted) total->second += sample.credit;
}

void settle(AppUsageTracker& tracker, base::MonoTime cut_off) {
    std::vector<AppSample> still_pending;
    for (AppSample& sample : tracker.pending) {
        if (sample.taken <= cut_off) {
            credit(tracker, std::move(sample));
        } else {
            still_pending.push_back(std::move(sample));
        }
    }
    tracker.pending = std::move(still_pending);
}

// ---- Summary ----

double as_seconds(UsageDuration d) {
    const auto whole = std::chrono::floor<std::chrono::seconds>(d);
    return static_cast<double>(whole.count()) + static_cast<double>((d - whole).count()) / 1e9;
}

// Whole seconds of d × factor. The product is taken to the nearest
// nanosecond before the fraction goes, so that a scaled value a hair below a
// whole second in double precision (1/49 × 49 s) still counts that second.
std::uint64_t scaled_seconds(UsageDuration d, std::optional<double> factor) {
    if (d <= UsageDuration::zero()) return 0;
    if (!factor)
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(d).count());
    const double product = as_seconds(d) * *factor;
    const double whole = std::floor(product);
    const double nanos = std::round((product - whole) * 1e9);
    return static_cast<std::uint64_t>(whole) + (nanos >= 1e9 ? 1 : 0);
}

struct AppSeconds {
    std::string_view name;
    std::uint64_t seconds;
};

// The applications as they are written: whole seconds fitted to the entry,
// largest first, a long tail folded into "Other".
std::vector<AppSeconds> listed_apps(const AppUsageTracker& tracker, UsageDuration entry_length) {
    UsageDuration total{};
    for (const auto& [name, used] : tracker.totals) total += std::max(used, UsageDuration::zero());
    std::optional<double> factor;
    if (total > entry_length) factor = as_seconds(entry_length) / as_seconds(total);

    std::vector<AppSeconds> apps;
    for (const auto& [name, used] : tracker.totals) {
        if (const auto seconds = scaled_seconds(used, factor); seconds > 0) {
            apps.push_back({name, seconds});
        }
    }
    // The totals come ordered by name, so a stable sort leaves equal seconds
    // in name order.
    std::ranges::stable_sort(apps, std::ranges::greater{}, &AppSeconds::seconds);
    if (apps.size() > kMaxListedApps) {
        std::uint64_t rest = 0;
        for (std::size_t i = kMaxListedApps - 1; i < apps.size(); ++i) rest += apps[i].seconds;
        apps.resize(kMaxListedApps - 1);
        apps.push_back({"Other", rest});
    }
    return apps;
}

// Writes into the plaintext buffer and never past the size limit, so the
// buffer reserved up front never moves and leaves no stray copy behind. A
// write that would pass the limit is refused and remembered.
class PlaintextWriter final : public std::streambuf {
  public:
    explicit PlaintextWriter(base::SecretBuffer& out) : out_(out) {}

    [[nodiscard]] bool overflowed() const { return overflowed_; }

    void write(std::string_view text) {
        if (overflowed_ || out_.size() + text.size() > kPlaintextLimit) {
            overflowed_ = true;
            return;
        }
        out_.append(text);
    }

    void write_number(std::uint64_t value) {
        char digits[20];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        write({digits, static_cast<std::size_t>(end - digits)});
    }

    // A JSON string with nlohmann-json's standard escaping. The text must be
    // valid UTF-8.
    void write_string(std::string_view text) {
        std::ostream stream(this);
        stream << nlohmann::json(text);
    }

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        write({s, static_cast<std::size_t>(n)});
        return overflowed_ ? 0 : n;
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        write({&byte, 1});
        return overflowed_ ? traits_type::eof() : c;
    }

  private:
    base::SecretBuffer& out_;
    bool overflowed_ = false;
};

}  // namespace

void reset_app_usage(AppUsageTracker& tracker) { tracker = AppUsageTracker{}; }

void record_app_sample(AppUsageTracker& tracker, std::string_view entry_id, base::MonoTime now,
                       std::chrono::seconds idle, const std::optional<std::string>& name) {
    UsageDuration sample_credit{};
    if (tracker.current_entry == entry_id) {
        if (tracker.last_sample && *tracker.last_sample <= now) {
            sample_credit = std::min<UsageDuration>(now - *tracker.last_sample, kMaxCredit);
        }
        tracker.last_sample = now;
    } else {
        reset_app_usage(tracker);
        tracker.current_entry = std::string(entry_id);
        tracker.last_sample = now;
    }

    if (name) {
        if (std::string cleaned = clean_app_name(*name); !cleaned.empty()) {
            tracker.pending.push_back({std::move(cleaned), now, sample_credit});
        }
    }
    settle(tracker, settle_cut_off(now, idle));
}

void fold_app_usage_samples(AppUsageTracker& tracker) {
    for (AppSample& sample : tracker.pending) credit(tracker, std::move(sample));
    tracker.pending.clear();
}

std::expected<std::optional<base::SecretBuffer>, AppUsageError> app_usage_plaintext(
    const AppUsageTracker& tracker, std::string_view entry_id, UsageDuration entry_length) {
    if (tracker.current_entry != entry_id) return std::optional<base::SecretBuffer>{};
    const std::vector<AppSeconds> apps =
        listed_apps(tracker, std::max(entry_length, UsageDuration::zero()));
    if (apps.empty()) return std::optional<base::SecretBuffer>{};

    const std::optional<std::string> entry = base::canonical_uuid(entry_id);
    if (!entry) return std::unexpected(AppUsageError::encoding());
    for (const AppSeconds& app : apps) {
        if (!base::is_utf8(app.name)) return std::unexpected(AppUsageError::encoding());
    }

    base::SecretBuffer plain(kPlaintextLimit);
    PlaintextWriter writer(plain);
    writer.write(R"({"v":1,"entry":)");
    writer.write_string(*entry);
    writer.write(R"(,"apps":[)");
    for (std::size_t i = 0; i < apps.size(); ++i) {
        writer.write(i == 0 ? "[" : ",[");
        writer.write_string(apps[i].name);
        writer.write(",");
        writer.write_number(apps[i].seconds);
        writer.write("]");
    }
    writer.write("]}");
    // The padded length is a multiple of the block and the limit is one too,
    // so a text within the limit is also padded within it.
    if (writer.overflowed()) return std::unexpected(AppUsageError::too_large());

    const std::size_t padded = (plain.size() + kPaddingBlock - 1) / kPaddingBlock * kPaddingBlock;
    plain.resize(padded, ' ');
    return std::optional<base::SecretBuffer>(std::move(plain));
}

}  // namespace activity
