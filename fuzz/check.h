#pragma once
// A property of the code under test that an input broke: the message goes to
// standard error and the process aborts, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void broken(const char* property, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::abort();
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The longest input the URL-based targets take: far more than any address,
// link, signature file or answer the agent meets, while each run stays
// short and work that grows faster than the input still shows.
inline constexpr std::size_t kMaxInput = 64 * 1024;

// Whether to check the properties whose faults are known and reported but not
// mended yet: HALYX_FUZZ_PENDING=1 in the environment. Without it those
// checks stay out, so that the short runs of scripts/test keep failing only
// on new faults; each such check names its fault where it is made.
inline bool pending_checks() {
    static const bool on = [] {
        const char* flag = std::getenv("HALYX_FUZZ_PENDING");
        return flag != nullptr && std::string_view(flag) == "1";
    }();
    return on;
}

// Whether the text is valid UTF-8, by nlohmann's writer, which refuses
// anything else.
inline bool is_utf8(std::string_view text) {
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

}  // namespace fuzz

#define FUZZ_REQUIRE(condition) \
    ((condition) ? void(0) : ::fuzz::broken(#condition, __FILE__, __LINE__))
