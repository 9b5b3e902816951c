#include "program/run.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "app/context.h"
#include "app/frontend_assets.h"
#include "app/second_instance.h"
#include "app/setup.h"
#include "base/clock.h"
#include "base/random.h"
#include "base/task_pool.h"
#include "platform/folders.h"
#include "platform/process_memory.h"
#include "platform/session.h"
#include "platform/single_instance.h"
#include "program/second_launches.h"
#include "program/setup_hooks.h"
#include "shell/gtk/run.h"

namespace program {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr std::size_t kRuntimeWorkers = 4;

// The heap's arenas and trim limits (platform/process_memory.h); set
// before any thread starts.
void tune_malloc() { platform::set_up_heap(); }

// Builds the application context on a thread of its own with an 8 MiB stack,
// as the start-up has always done, and waits for it.
app::AppContext build_context_on_own_thread() {
    struct Job {
        std::optional<app::AppContext> context;
        bool failed = false;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackBytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
            auto* own = static_cast<Job*>(raw);
            try {
                own->context = app::build_app_context();
            } catch (...) {
                own->failed = true;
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

std::string working_directory() {
    std::string buffer(4096, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// "--quit" quits a running agent; at a first launch there is none to quit,
// and the launch ends without claiming, creating or writing anything: the
// socket is only looked for, so that the runtime folder stays as it was.
// Answers the exit status: 1 when an agent may be running but did not take
// the request.
int quit_running_agent(const std::vector<std::string>& arguments) {
    auto runtime_dir = platform::runtime_dir();
    if (!runtime_dir) return 0;
    std::error_code error;
    const auto socket =
        platform::instance_socket_folder(*runtime_dir) / platform::kInstanceSocketName;
    if (!std::filesystem::exists(socket, error)) return 0;
    auto handed = platform::hand_over(*runtime_dir, arguments, working_directory());
    if (handed) return 0;
    std::fprintf(stderr, "single instance: %s\n", handed.error().user_text().c_str());
    return 1;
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

// What claiming the single instance left this launch.
struct Claim {
    // A running agent took the arguments: this launch ends with status 0.
    bool handed_over = false;
    // Takes later launches' arguments; none when they cannot be served.
    std::optional<platform::SingleInstanceServer> server;
};

// A second launch hands its arguments to the running agent; the first one
// serves the launches after it, which `launches` keeps for the application.
Claim claim_single_instance(const std::vector<std::string>& arguments, SecondLaunches& launches) {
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
    if (std::holds_alternative<platform::HandedOver>(*claimed))
        return Claim{.handed_over = true, .server = std::nullopt};
    if (auto* unserved = std::get_if<platform::Unserved>(&*claimed)) {
        // No agent runs, so this one is the first; it only cannot take
        // later launches' arguments.
        std::fprintf(stderr, "single instance: %s\n", unserved->error.user_text().c_str());
        return Claim{};
    }
    return Claim{.handed_over = false,
                 .server = std::move(std::get<platform::SingleInstanceServer>(*claimed))};
}

// Ends the process without unwinding, with the loop's status, or with 1
// after the failure's line.
[[noreturn]] void end_process(const std::expected<int, shell::gtk::RunError>& status) {
    int code = 0;
    if (status) {
        code = *status;
    } else {
        const bool setup = status.error().kind == shell::gtk::RunErrorKind::Setup;
        std::fprintf(stderr, setup ? "%s\n" : "Error: %s\n", status.error().user_text().c_str());
        code = 1;
    }
    std::fflush(nullptr);
    _exit(code);
}

// Gives the main thread to the GTK loop with the program's hooks, and ends
// the process when the loop ends. The background loops run until then and
// tasks may still hold the application, whose shell is gone with the loop:
// nothing here is unwound. Everything the agent keeps is already committed.
[[noreturn]] void run_event_loop(const app::AppContext& context,
                                 const std::vector<std::string>& arguments,
                                 SecondLaunches& launches) {
    base::TaskPool runtime(kRuntimeWorkers);
    base::SystemClock clock;
    std::unique_ptr<app::App> app;
    SetupHooks setup(
        [&](shell::Shell& shell) -> app::App& {
            app = std::make_unique<app::App>(shell, runtime, clock, context);
            return *app;
        },
        app::SetupOptions{
            .start_arguments = arguments,
            .sleep = [](auto delay) { std::this_thread::sleep_for(delay); },
        },
        [&launches](app::App& ready) { launches.ready(ready); });

    shell::ShellConfig config = app::shell_config_of(context, &app::frontend_assets());
    // Only a build made for the end-to-end suite honours it.
    config.automation =
        std::find(arguments.begin(), arguments.end(), "--automation") != arguments.end();
    config.prefer_x11 = platform::wayland_session();
    auto status = shell::gtk::run(config, setup.hooks());
    if (setup.failure()) {
        status = std::unexpected(
            shell::gtk::RunError{shell::gtk::RunErrorKind::Setup, *setup.failure()});
    }
    end_process(status);
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
    tune_malloc();
    shell::gtk::tune_web_process();
    const app::AppContext context = build_context_on_own_thread();
    base::init_sodium();
    if (app::has_quit_argument(arguments)) return quit_running_agent(arguments);
    SecondLaunches launches;
    // The claim's server takes later launches' arguments until the process
    // ends.
    const Claim claim = claim_single_instance(arguments, launches);
    if (claim.handed_over) return 0;
    run_event_loop(context, arguments, launches);
}

}  // namespace program
