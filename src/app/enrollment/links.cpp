#include "app/enrollment/links.h"

#include <algorithm>

#include "app/windows/popover.h"
#include "url/url.h"

namespace app {
namespace {

// The URL's written form when the text is a URL of a deep-link scheme.
std::optional<std::string> as_deep_link(const App& app, std::string_view text) {
    const auto parsed = url::parse(text);
    if (!parsed) return std::nullopt;
    const auto& schemes = app.context.deep_link_schemes;
    if (std::find(schemes.begin(), schemes.end(), parsed->scheme) == schemes.end()) {
        return std::nullopt;
    }
    return parsed->href();
}

}  // namespace

void accept_enrollment_link(App& app, const std::string& link) {
    if (AppState* state = app.state()) {
        if (auto pending = state->pending_link.lock()) **pending = link;
    }
    (void)app.shell.emit("enrollment-link", link);
    show_popover(app);
}

std::optional<std::string> deep_link_argument(const App& app,
                                              const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (auto link = as_deep_link(app, arguments[i])) return link;
    }
    return std::nullopt;
}

std::vector<std::string> without_deep_links(const App& app,
                                            const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0 || !as_deep_link(app, arguments[i])) kept.push_back(arguments[i]);
    }
    return kept;
}

std::optional<std::string> handed_over_link(const App& app,
                                            const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) return std::nullopt;
    return as_deep_link(app, arguments[1]);
}

}  // namespace app
