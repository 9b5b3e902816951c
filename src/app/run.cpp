#include "app/run.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "app/commands/dispatcher.h"
#include "app/frontend_assets.h"
#include "app/problems.h"
#include "app/second_instance.h"
#include "app/setup.h"
#include "app/windows/popover.h"
#include "app/windows/window_events.h"
#include "base/random.h"
#include "platform/folders.h"
#include "platform/process_memory.h"
#include "platform/single_instance.h"
#include "shell/gtk/run.h"

namespace app {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Builds the application context on a thread of its own with an 8 MiB stack,
// as the start-up has always done, and waits for it.
AppContext build_context_on_own_thread() {
    struct Job {
        std::optional<AppContext> context;
        bool failed = false;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackBytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            auto* job = static_cast<Job*>(raw);
            try {
                job->context = build_app_context();
            } catch (...) {
                job->failed = true;
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::abort();
    }
    pthread_join(thread, nullptr);
    if (job.failed || !job.context) {
        std::fputs("the application context could not be built\n", stderr);
        std::fflush(nullptr);
        std::_Exit(101);
    }
    return std::move(*job.context);
}

// Second launches may knock before the application exists; what they bring
// waits here until setup has run, then goes to the main thread.
class SecondLaunches {
  public:
    void deliver(std::vector<std::string> arguments) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (app_ == nullptr) {
            waiting_.push_back(std::move(arguments));
            return;
        }
        post(std::move(arguments));
    }

    void refused(std::string_view reason) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (app_ != nullptr && app_->state() != nullptr) {
            App* app = app_;
            (void)app->shell.post([app] { report_failure(*app, "second_launch_refused"); });
        } else {
            std::fprintf(stderr, "second launch refused: %.*s\n", static_cast<int>(reason.size()),
                         reason.data());
        }
    }

    void ready(App& app) {
        std::lock_guard<std::mutex> lock(mutex_);
        app_ = &app;
        for (auto& arguments : waiting_) post(std::move(arguments));
        waiting_.clear();
    }

  private:
    void post(std::vector<std::string> arguments) {
        App* app = app_;
        (void)app->shell.post(
            [app, arguments = std::move(arguments)] { handle_second_instance(*app, arguments); });
    }

    std::mutex mutex_;
    App* app_ = nullptr;
    std::vector<std::vector<std::string>> waiting_;
};

std::string working_directory() {
    std::string buffer(4096, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// Hands "--quit" to the running agent, if one listens; the socket is only
// looked for, so that a first launch leaves the runtime folder as it was.
// False when an agent may be running but did not take the request.
bool hand_quit_over(const std::filesystem::path& runtime_dir,
                    const std::vector<std::string>& arguments) {
    std::error_code error;
    const auto socket =
        platform::instance_socket_folder(runtime_dir) / platform::kInstanceSocketName;
    if (!std::filesystem::exists(socket, error)) return true;
    auto handed = platform::hand_over(runtime_dir, arguments, working_directory());
    if (handed) return true;
    std::fprintf(stderr, "single instance: %s\n", handed.error().user_text().c_str());
    return false;
}

// A launch that cannot tell whether an agent already runs, or whose
// arguments the running agent did not take, must not start as a first
// launch: it would wait for the running agent's instance lock, end as if
// all were well, and drop what it was started with (an invitation link).
[[noreturn]] void end_unhanded(const std::string& why) {
    std::fprintf(stderr, "single instance: %s\n", why.c_str());
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
    platform::set_up_heap();
    AppContext context = build_context_on_own_thread();
    base::init_sodium();

    // "--quit" quits a running agent; at a first launch there is none to
    // quit, and the launch ends without claiming, creating or writing
    // anything.
    if (has_quit_argument(arguments)) {
        if (auto runtime_dir = platform::runtime_dir()) {
            if (!hand_quit_over(*runtime_dir, arguments)) return 1;
        }
        return 0;
    }

    // A second launch hands its arguments to the running agent and ends.
    SecondLaunches launches;
    std::optional<platform::SingleInstanceServer> server;
    auto runtime_dir = platform::runtime_dir();
    if (!runtime_dir) {
        end_unhanded("the runtime folder is unusable: " + runtime_dir.error().user_text());
    }
    platform::SingleInstanceServer::Callbacks callbacks{
        .deliver =
            [&launches](platform::HandOverMessage message) {
                launches.deliver(std::move(message.args));
            },
        .reject = [&launches](std::string_view reason) { launches.refused(reason); },
    };
    auto claimed =
        platform::claim_single_instance(*runtime_dir, arguments, working_directory(), callbacks);
    if (!claimed) end_unhanded(claimed.error().user_text());
    if (std::holds_alternative<platform::HandedOver>(*claimed)) return 0;
    if (auto* unserved = std::get_if<platform::Unserved>(&*claimed)) {
        // No agent runs, so this one is the first; it only cannot take
        // later launches' arguments.
        std::fprintf(stderr, "single instance: %s\n", unserved->error.user_text().c_str());
    } else {
        server = std::move(std::get<platform::SingleInstanceServer>(*claimed));
    }

    base::TaskPool runtime(4);
    base::SystemClock clock;
    std::unique_ptr<App> app;
    // The rest is the main thread's. The first half of the setup (the lock,
    // the store, the engine, the local state) runs on a worker while the
    // main thread serves the popover's page; the second half (the tray, the
    // popover) comes back to the main thread. Until it has run, the
    // commands the page sends wait here in their order, and window events
    // are not the program's yet.
    App* ready = nullptr;
    std::vector<shell::CommandCall> held_calls;
    std::optional<std::string> setup_failure;
    const SetupOptions options{
        .start_arguments = arguments,
        .sleep = [](auto d) { std::this_thread::sleep_for(d); },
    };

    const auto start = [&](std::expected<OpenedApp, std::string> opened) {
        auto started =
            opened ? start_app(*app, options, *opened) : std::unexpected(std::move(opened.error()));
        if (!started) {
            setup_failure = std::move(started.error());
            (void)app->shell.request_exit(1);
            return;
        }
        ready = app.get();
        launches.ready(*app);
        for (auto& call : std::exchange(held_calls, {}))
            (void)dispatch_command(*app, std::move(call));
    };

    shell::Hooks hooks;
    hooks.setup = [&](shell::Shell& shell) -> std::expected<void, std::string> {
        app = std::make_unique<App>(shell, runtime, clock, context);
        const bool spawned = runtime.spawn([&] {
            std::optional<std::expected<OpenedApp, std::string>> opened;
            try {
                opened = open_app(*app, options);
            } catch (const std::exception& error) {
                // A programming error, as it was when the setup ran on the
                // main thread: the agent must not go on half set up.
                std::fprintf(stderr, "halyx: the setup hook failed: %s\n", error.what());
                std::terminate();
            }
            (void)app->shell.post(
                [&start, opened = std::move(*opened)]() mutable { start(std::move(opened)); });
        });
        if (!spawned) return std::unexpected(std::string("the setup could not be started"));
        return {};
    };
    hooks.window_event = [&](shell::Shell&, const std::string& label,
                             const shell::WindowEvent& event) {
        return ready != nullptr && handle_window_event(*ready, label, event);
    };
    hooks.command = [&](shell::Shell&, shell::CommandCall call) {
        if (ready != nullptr) return dispatch_command(*ready, std::move(call));
        if (find_command(call.name) == nullptr) return false;
        held_calls.push_back(std::move(call));
        return true;
    };

    shell::ShellConfig config = shell_config_of(context, &frontend_assets());
    // Only a build made for the end-to-end suite honours it.
    config.automation =
        std::find(arguments.begin(), arguments.end(), "--automation") != arguments.end();
    auto status = shell::gtk::run(config, std::move(hooks));
    if (setup_failure) {
        status = std::unexpected(
            shell::gtk::RunError{shell::gtk::RunErrorKind::Setup, std::move(*setup_failure)});
    }
    if (!status) {
        if (status.error().kind == shell::gtk::RunErrorKind::Setup) {
            std::fprintf(stderr, "%s\n", status.error().user_text().c_str());
        } else {
            std::fprintf(stderr, "Error: %s\n", status.error().user_text().c_str());
        }
        std::fflush(nullptr);
        _exit(1);
    }
    // The background loops run until the process ends and tasks may still
    // hold the application, whose shell is gone with the loop: end here,
    // without unwinding. Everything the agent keeps is already committed.
    std::fflush(nullptr);
    _exit(*status);
}

}  // namespace app
