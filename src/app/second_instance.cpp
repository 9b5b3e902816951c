#include "app/second_instance.h"

#include <algorithm>

#include "app/windows/popover.h"
#include "app/setup.h"
#include "app/timer/timer_commands.h"

namespace app {

namespace {
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool has_quit_argument(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin() + std::min<std::size_t>(1, arguments.size()),
                     arguments.end(), "--quit") != arguments.end();
}

std::optional<std::string> url_scheme(std::string_view text) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
    std::string scheme;
    for (const char c : text.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return scheme;
}

void handle_second_instance(App& app, const std::vector<std::string>& arguments) {
    const auto& schemes = app.context.deep_link_schemes;
    if (arguments.size() == 2) {
        const auto scheme = url_scheme(arguments[1]);
        if (scheme && std::find(schemes.begin(), schemes.end(), *scheme) != schemes.end()) {
            accept_enrollment_link(app, arguments[1]);
        }
    }
    if (has_quit_argument(arguments)) {
        if (!quit_agent(app)) show_popover(app);
        return;
    }
    show_popover(app);
}

}  // namespace app
