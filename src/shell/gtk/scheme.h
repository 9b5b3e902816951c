#pragma once
// The `halyx` URI scheme of the default web context.
#include <string>

#include "shell/assets.h"

namespace shell::gtk {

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
