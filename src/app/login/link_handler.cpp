#include "app/login/link_handler.h"

#include "app/problems.h"
#include "platform/link_handler.h"

namespace app {

void keep_link_handler(App& app, const LinkHandlerSystem& system) {
    auto executable = system.executable();
    if (!executable || !platform::keep_desktop_entry(*executable, system.env)) {
        // Without the entry a default would name a program that is not there.
        return report_failure(app, "link_handler_entry_failed");
    }
    if (!platform::claim_link_scheme(system.env)) {
        report_failure(app, "link_handler_default_failed");
    }
}

}  // namespace app
