#pragma once
// The application in one process: the program's own hooks (the setup in its
// two halves, the dispatcher, the window event handler) over a real store in
// a temp HOME, with the recording shell standing in for GTK and a fake clock
// for time.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "app/context.h"
#include "app/state.h"
#include "base/task_pool.h"
#include "program/setup_hooks.h"
#include "support/fake_clock.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace support {

inline constexpr const char* kLoopbackServerUrl = "https://127.0.0.1:9";

class AppFixture : public ::testing::Test {
  protected:
    // Points HOME and the XDG data and state folders into the temp folder,
    // creates the popover window as the shell would, and installs the hooks.
    void SetUp() override;
    // Tasks still queued would outlive the application they point at.
    void TearDown() override;

    // Moves the fake clock on and fires the shell timers that became due.
    void advance(base::Duration duration);

    // Writes the enrollment row, so that setup finds an enrolled computer.
    void enroll();
    // Runs the setup hook, as the real shell does once its loop is ready:
    // begin_start() runs the hook and lets the worker's half finish, leaving
    // the main thread's half posted; finish_start() runs it on the test's
    // thread, which plays the main thread, and then the commands held
    // meanwhile, and waits for the local state that loads after it. start()
    // is both; the shell posts at once afterwards.
    void start();
    void begin_start();
    void finish_start();
    // Sends the page's commands straight to the dispatcher, around the
    // program's hooks: for what the dispatcher answers before any setup,
    // which the program's hooks never let a command see.
    void dispatch_without_setup();
    // An enrolled computer, so that setup leaves the popover alone.
    void start_enrolled();

    [[nodiscard]] std::filesystem::path data_dir() const;
    [[nodiscard]] std::string log_text() const;
    // How many log lines carry the code.
    [[nodiscard]] std::size_t logged(const std::string& code) const;

    // A command from the popover's page, which must be answered.
    std::shared_ptr<const RecordingShell::Answer> call(const std::string& name,
                                                       shell::Json args = shell::Json::object());
    // The value of a command that must succeed, or of one that must fail.
    shell::Json ok_value(const std::string& name, shell::Json args = shell::Json::object());
    shell::Json error_value(const std::string& name, shell::Json args = shell::Json::object());

    app::AppState& state() { return *app.state(); }

    TempDir home;
    FakeClock clock;
    base::TaskPool runtime{2};
    RecordingShell shell_;
    app::App app{shell_, runtime, clock, app::build_app_context()};
    program::SetupHooks setup{[this](shell::Shell&) -> app::App& { return app; },
                              app::SetupOptions{.start_arguments = {"vostrel-halyx"},
                                                .sleep = [](auto) {},
                                                .start_background_tasks = false}};
};

}  // namespace support
