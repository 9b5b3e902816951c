#pragma once
// The agent's web context and its `halyx` URI scheme.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

    // Keeps the bytes of a binary command answer for the page to fetch once,
    // and answers the path it fetches them from ("/.answer/" and 32 random
    // hexadecimal digits). Answers that are never fetched go once
    // kHeldAnswers newer ones wait.
    [[nodiscard]] std::string hold_answer(std::vector<std::uint8_t> bytes);
    // The held bytes of that path, which are gone from then on.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> take_answer(std::string_view path);

    static constexpr std::size_t kHeldAnswers = 64;

  private:
    friend struct SchemeHandler;

    const AssetTable* table_;
    std::string policy_;
    AssetScheme* previous_;
    std::deque<std::pair<std::string, std::vector<std::uint8_t>>> answers_;
};

}  // namespace shell::gtk
