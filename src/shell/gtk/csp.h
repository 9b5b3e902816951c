#pragma once
// The content security policy that every page of the app is served with.
#include <span>
#include <string>
#include <string_view>

namespace shell::gtk {

// `policy` with the script hashes added to the end of its script-src
// directive (the first one, the only one a browser obeys). A policy without a
// script-src directive is left as it is: its default-src then governs
// scripts, and adding a script-src of hashes alone would block the app's own
// scripts.
[[nodiscard]] std::string page_policy(std::string_view policy,
                                      std::span<const std::string_view> script_hashes);

}  // namespace shell::gtk
