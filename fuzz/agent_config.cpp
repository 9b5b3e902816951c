// The agent configuration from the server: whatever it accepts, written
// back in the plain object form, reads again as the same configuration, and
// its key is the one canonical Base64 text of those 32 bytes.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/config.h"
#include "base/strict_json.h"
#include "check.h"

namespace {

using nlohmann::json;

std::string base64(const std::array<std::uint8_t, 32>& key) {
    std::string out(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), key.data(), key.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
}

// The configuration as a server would most plainly write it; the minimum
// alternates between its object and array forms.
std::string written(const api::AgentConfig& config, bool minimum_as_array) {
    json body = {
        {"organization_name", config.organization_name},
        {"member_name", config.member_name},
        {"capture_template", config.capture_template},
        {"public_key", base64(config.public_key)},
        {"idle_minutes", config.idle_minutes},
        {"track_app_usage", config.track_app_usage},
    };
    if (config.minimum) {
        const auto& minimum = *config.minimum;
        const char* mode = minimum.mode == domain::WorkMinimum::Mode::Day ? "day" : "week";
        body["minimum"] = minimum_as_array ? json::array({mode, minimum.minutes, minimum.work_days})
                                           : json{{"mode", mode},
                                                  {"minutes", minimum.minutes},
                                                  {"workDays", minimum.work_days}};
    }
    if (config.notice_version) body["accepted_privacy_notice_version"] = *config.notice_version;
    return body.dump();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sodium_init() < 0 ? 1 : 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text_of(data, size);
    const auto config = api::decode_agent_config(text);

    // The key rule on its own, on the key text of any document.
    if (const auto document = base::parse_strict(text); document && document->is_object()) {
        if (const auto key_text = base::get_string(*document, "public_key")) {
            const auto key = api::decode_public_key(*key_text);
            if (key) FUZZ_REQUIRE(base64(*key) == *key_text);
        }
    }
    if (!config) {
        FUZZ_REQUIRE(config.error().kind() == api::ApiError::Kind::UnexpectedResponse);
        return 0;
    }
    if (config->minimum) FUZZ_REQUIRE(config->minimum->work_days <= 0xFF);
    for (const bool as_array : {false, true}) {
        const auto again = api::decode_agent_config(written(*config, as_array));
        FUZZ_REQUIRE(again.has_value() && *again == *config);
    }
    return 0;
}
