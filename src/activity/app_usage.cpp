#include "activity/app_usage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>
#include <utility>

#include "base/uuid.h"

namespace activity {

namespace {

constexpr UsageDuration kMaxCredit = std::chrono::seconds{10};
constexpr std::size_t kMaxNameChars = 64;
constexpr std::size_t kMaxListedApps = 40;
constexpr std::size_t kPlaintextLimit = 16'384;
constexpr std::size_t kPaddingBlock = 4096;
constexpr char32_t kReplacementCharacter = U'\uFFFD';

// ---- UTF-8 ----

// The characters of a UTF-8 text. Each maximal ill-formed subsequence becomes
// one U+FFFD, so that a name with broken bytes still yields a name, and
// everything stored from it is valid UTF-8. `valid`, when given, tells whether
// the text needed no replacement.
std::u32string decode_utf8(std::string_view text, bool* valid = nullptr) {
    std::u32string chars;
    chars.reserve(text.size());
    if (valid != nullptr) *valid = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            chars.push_back(lead);
            ++i;
            continue;
        }
        int continuation = 0;
        char32_t code = 0;
        // The first continuation byte has a narrower range for some lead
        // bytes: that is what rules out overlong forms, surrogates and code
        // points above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        std::size_t next = i + 1;
        bool complete = continuation > 0;
        for (int k = 0; k < continuation; ++k, ++next) {
            if (next >= text.size()) {
                complete = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(text[next]);
            if (byte < low || byte > high) {
                complete = false;
                break;
            }
            low = 0x80;
            high = 0xBF;
            code = (code << 6) | (byte & 0x3F);
        }
        if (complete) {
            chars.push_back(code);
        } else {
            chars.push_back(kReplacementCharacter);
            if (valid != nullptr) *valid = false;
        }
        i = next;
    }
    return chars;
}

std::string encode_utf8(std::u32string_view chars) {
    std::string text;
    text.reserve(chars.size());
    for (const char32_t c : chars) {
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (c >> 18)));
            text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

bool is_valid_utf8(std::string_view text) {
    bool valid = true;
    decode_utf8(text, &valid);
    return valid;
}

// ---- Names ----

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::u32string_view trim(std::u32string_view chars) {
    while (!chars.empty() && is_white_space(chars.front())) chars.remove_prefix(1);
    while (!chars.empty() && is_white_space(chars.back())) chars.remove_suffix(1);
    return chars;
}

// The name as it is counted: the platform may hand over a full executable
// path, of either path style, and the summary must stay short and printable.
// Empty when nothing is left.
std::string clean_app_name(std::string_view raw) {
    const std::u32string chars = decode_utf8(raw);
    std::u32string_view name = trim(chars);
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
    return encode_utf8(trim(kept));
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
        if (!is_valid_utf8(app.name)) return std::unexpected(AppUsageError::encoding());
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
