#include "shell/gtk/csp.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(PagePolicy, AddsTheScriptHashesToScriptSrcOnly) {
    constexpr std::array<std::string_view, 2> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
    struct Case {
        const char* policy;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'",
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='; "
         "style-src 'self'"},
        {"default-src 'self'; script-src 'self'",
         "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='"},
        {"script-src 'self' ; img-src data:",
         "script-src 'self' 'sha256-AAA=' 'sha256-BBB=' ; img-src data:"},
        {"  Script-Src 'self';", "  Script-Src 'self' 'sha256-AAA=' 'sha256-BBB=';"},
        {"script-src; img-src 'self'", "script-src 'sha256-AAA=' 'sha256-BBB='; img-src 'self'"},
        // A directive whose name only starts like script-src is another one.
        {"script-src-elem 'self'; script-src 'none'",
         "script-src-elem 'self'; script-src 'none' 'sha256-AAA=' 'sha256-BBB='"},
        // Browsers obey the first of two script-src directives only.
        {"script-src 'self'; script-src 'none'",
         "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; script-src 'none'"},
        {"default-src 'self'; img-src data:", "default-src 'self'; img-src data:"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::gtk::page_policy(c.policy, hashes), c.expected) << c.policy;
    }
}

TEST(PagePolicy, LeavesThePolicyAsItIsWithoutHashes) {
    const std::string policy = "default-src 'self'; script-src 'self'";
    EXPECT_EQ(shell::gtk::page_policy(policy, {}), policy);
}

}  // namespace
