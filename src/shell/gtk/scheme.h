#pragma once
// The agent's web context and its `halyx` URI scheme.
#include <webkit2/webkit2.h>

#include <string>

#include "shell/assets.h"

namespace shell::gtk {

// The one web context of every window of the agent, made on first use. Its
// website data manager is ephemeral: the front end keeps nothing in browser
// storage, and the web engine writes no storage, media keys or HSTS list to
// disk, least of all into the agent's private data folder, which its
// default manager would create (named by the program name) with the default
// mode. Main thread only.
[[nodiscard]] WebKitWebContext* app_web_context();

struct SchemeHandler;

// Serves `table` under halyx://localhost/ with `policy` as the
// Content-Security-Policy header of every response, while it exists. WebKit
// keeps a scheme handler for the whole process, so the scheme is registered
// (secure and CORS-enabled) with the first server and then answers from the
// newest one; without one, every request answers 404. Main thread only.
class AssetScheme {
public:
    AssetScheme(const AssetTable* table, std::string policy);
    ~AssetScheme();
    AssetScheme(const AssetScheme&) = delete;
    AssetScheme& operator=(const AssetScheme&) = delete;

    [[nodiscard]] const std::string& policy() const { return policy_; }

private:
    friend struct SchemeHandler;

    const AssetTable* table_;
    std::string policy_;
    AssetScheme* previous_;
};

}  // namespace shell::gtk
