#pragma once
// The built-in application context: identity, the popover window, the content
// security policy, the deep-link scheme, the updater key and the window grants.
#include <optional>
#include <string>
#include <vector>

#include "domain/product.h"
#include "shell/shell.h"

namespace app {

struct AppContext {
    std::string identifier;
    std::string product_name;
    std::string version;
    shell::WindowDescription main_window;
    std::string content_security_policy;
    std::vector<std::string> deep_link_schemes;
    // The update-signing public key (minisign, Base64) from the build
    // settings; none when the build has none, and then nothing is updated.
    std::optional<std::string> updater_public_key;
    // The windows that may listen to and unlisten from back-end events.
    std::vector<std::string> event_listen_windows;
};

inline constexpr const char* kVersion = domain::kVersion.data();
inline constexpr const char* kDeepLinkScheme = "quenmarlo";

[[nodiscard]] AppContext build_app_context();

// What the shell reads of the context.
[[nodiscard]] shell::ShellConfig shell_config_of(const AppContext& context,
                                                 const shell::AssetTable* assets);

}  // namespace app
