#include "app/notification.h"

#include <fmt/format.h>

#include "app/problems.h"

namespace app {

void show_notification(App& app, const std::string& title, const std::string& body) {
    // The caller goes on at once; a server that refuses or never answers is
    // only a problem text, later.
    app.shell.notify(title, body, [&app](shell::Result<void> shown) {
        if (!shown)
            record_problem(app, fmt::format("notification failed: {}", shown.error().message));
    });
}

}  // namespace app
