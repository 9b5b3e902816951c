#include "program/second_launches.h"

#include <cstdio>
#include <utility>

#include "app/problems.h"
#include "app/second_instance.h"

namespace program {

void SecondLaunches::deliver(std::vector<std::string> arguments) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (app_ == nullptr) {
        waiting_.push_back(std::move(arguments));
        return;
    }
    post(std::move(arguments));
}

void SecondLaunches::refused(std::string_view reason) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (app_ != nullptr && app_->state() != nullptr) {
        app::App* app = app_;
        (void)app->shell.post([app] { app::report_failure(*app, "second_launch_refused"); });
    } else {
        std::fprintf(stderr, "second launch refused: %.*s\n", static_cast<int>(reason.size()),
                     reason.data());
    }
}

void SecondLaunches::ready(app::App& app) {
    const std::lock_guard<std::mutex> lock(mutex_);
    app_ = &app;
    for (auto& arguments : waiting_) post(std::move(arguments));
    waiting_.clear();
}

void SecondLaunches::post(std::vector<std::string> arguments) {
    app::App* app = app_;
    (void)app->shell.post(
        [app, arguments = std::move(arguments)] { app::handle_second_instance(*app, arguments); });
}

}  // namespace program
