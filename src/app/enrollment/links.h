#pragma once
// Invitation links arriving from outside: pasted, started with, handed over
// by a second launch or by the desktop's deep-link handler. Each is kept for
// the popover, announced to every window, and the popover is shown; nothing
// is parsed or judged here (the preview does that).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"

namespace app {

// Keeps the text as the pending link (replacing an earlier one; a poisoned
// slot keeps nothing), sends "enrollment-link" with it to every window and
// shows the popover. Fails in no way its callers see.
void accept_enrollment_link(App& app, const std::string& link);

// The link a launch carries: the first argument after the program that is
// a URL of one of the deep-link schemes, in its URL-standard written form.
[[nodiscard]] std::optional<std::string> deep_link_argument(
    const App& app, const std::vector<std::string>& arguments);

// The arguments without those deep_link_argument() would take as a link.
[[nodiscard]] std::vector<std::string> without_deep_links(
    const App& app, const std::vector<std::string>& arguments);

// A second launch's hand-over: exactly the program and one deep-link URL.
[[nodiscard]] std::optional<std::string> handed_over_link(
    const App& app, const std::vector<std::string>& arguments);

}  // namespace app
