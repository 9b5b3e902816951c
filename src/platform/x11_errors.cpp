#include "platform/x11_errors.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::mutex error_mutex;
std::vector<std::pair<Display*, int>> error_codes;  // our connections, last error
XErrorHandler previous_handler = nullptr;
std::once_flag handler_installed;

int on_x_error(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(error_mutex);
        for (auto& [ours, code] : error_codes) {
            if (ours != display) continue;
            if (code == 0) code = event->error_code;
            return 0;
        }
    }
    return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

}  // namespace

void watch_x_errors(Display* display) {
    std::call_once(handler_installed, [] { previous_handler = XSetErrorHandler(on_x_error); });
    std::lock_guard lock(error_mutex);
    error_codes.emplace_back(display, 0);
}

void unwatch_x_errors(Display* display) {
    std::lock_guard lock(error_mutex);
    std::erase_if(error_codes, [&](const auto& entry) { return entry.first == display; });
}

int take_x_error(Display* display) {
    XSync(display, False);
    std::lock_guard lock(error_mutex);
    for (auto& [ours, code] : error_codes) {
        if (ours == display) return std::exchange(code, 0);
    }
    return 0;
}

}  // namespace platform
