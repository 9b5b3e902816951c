#include "app/second_instance.h"

#include <algorithm>

#include "app/enrollment/links.h"
#include "app/timer_control.h"
#include "app/windows/popover.h"

namespace app {

bool has_quit_argument(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin() + std::min<std::size_t>(1, arguments.size()),
                     arguments.end(), "--quit") != arguments.end();
}

void handle_second_instance(App& app, const std::vector<std::string>& arguments) {
    if (auto link = handed_over_link(app, arguments)) accept_enrollment_link(app, *link);
    if (has_quit_argument(arguments)) {
        if (!quit_agent(app)) show_popover(app);
        return;
    }
    show_popover(app);
}

}  // namespace app
