#include "shell/gtk/csp.h"

#include "base/ascii.h"

namespace shell::gtk {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::string page_policy(std::string_view policy, std::span<const std::string_view> script_hashes) {
    std::string result(policy);
    if (script_hashes.empty()) return result;

    std::size_t start = 0;
    while (start <= policy.size()) {
        auto end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        // The directive without its surrounding white space.
        auto first = start;
        while (first < end && is_space(policy[first])) ++first;
        auto last = end;
        while (last > first && is_space(policy[last - 1])) --last;
        auto name_end = first;
        while (name_end < last && !is_space(policy[name_end])) ++name_end;

        if (base::equal_ignoring_case(policy.substr(first, name_end - first), "script-src")) {
            std::string added;
            for (const auto hash : script_hashes) {
                added += ' ';
                added += hash;
            }
            result.insert(last, added);
            return result;
        }
        start = end + 1;
    }
    return result;
}

}  // namespace shell::gtk
