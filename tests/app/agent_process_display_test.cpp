// The agent as a member starts it: a real process on a real (virtual) X
// display, with its own home folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A started agent process with its own home, data, state and runtime folders.
class AgentProcess {
  public:
    explicit AgentProcess(const support::TempDir& home) : home_(home.path()) {
        fs::create_directories(home_ / "runtime");
        fs::permissions(home_ / "runtime", fs::perms::owner_all);
    }

    // The environment the agent runs in: the display and the test's own
    // folders, nothing else of the test's.
    std::vector<std::string> environment() const {
        std::vector<std::string> env_text{
            "HOME=" + home_.string(),
            "XDG_DATA_HOME=" + (home_ / "data").string(),
            "XDG_STATE_HOME=" + (home_ / "state").string(),
            "XDG_CONFIG_HOME=" + (home_ / "config").string(),
            "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(),
        };
        for (const char* name :
             {"DISPLAY", "XAUTHORITY", "PATH", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS",
              "LIBGL_ALWAYS_SOFTWARE", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
            if (const char* value = std::getenv(name))
                env_text.push_back(std::string(name) + "=" + value);
        }
        return env_text;
    }

    pid_t start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{HALYX_AGENT_BINARY};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> env_text = environment();
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        return pid;
    }

    // Waits for the process to end; none when it is still running at the deadline.
    static std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Polls for a file the agent writes; an outside process gives no other sign.
    bool wait_for(const fs::path& file, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(file)) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    fs::path data_dir() const { return home_ / "data" / "app.quenmarlo.agent"; }
    fs::path log_dir() const { return home_ / "state" / "app.quenmarlo.agent"; }
    fs::path log_file() const { return home_ / "state" / "app.quenmarlo.agent" / "agent.log"; }

  private:
    fs::path home_;
};

void kill_if_running(pid_t pid) {
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

TEST(AgentProcess, QuitAtAFirstLaunchEndsAtOnceWithoutTouchingAnything) {
    support::TempDir home;
    AgentProcess agent(home);
    const pid_t pid = agent.start({"--quit"});
    EXPECT_EQ(AgentProcess::wait_exit(pid, 10s), 0);
    EXPECT_FALSE(fs::exists(agent.data_dir() / "agent.sqlite3"));
    EXPECT_FALSE(fs::exists(agent.data_dir() / "instance.lock"));
    // No hand-over socket was claimed, and no folder was made anywhere.
    EXPECT_TRUE(fs::is_empty(home.path() / "runtime"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(home.path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"runtime"});
}

TEST(AgentProcess, StartsOnceAndQuitsFromASecondLaunch) {
    support::TempDir home;
    AgentProcess agent(home);
    const pid_t first = agent.start();
    ASSERT_TRUE(agent.wait_for(agent.data_dir() / "agent.sqlite3", 20s));
    EXPECT_TRUE(fs::exists(agent.data_dir() / "instance.lock"));
    // Not enrolled: the popover is shown at start, and the agent keeps running.
    EXPECT_FALSE(AgentProcess::wait_exit(first, 500ms));

    // A plain second launch hands its arguments over and ends.
    const pid_t second = agent.start();
    EXPECT_EQ(AgentProcess::wait_exit(second, 10s), 0);
    EXPECT_FALSE(AgentProcess::wait_exit(first, 300ms));

    // A second launch with "--quit" makes the running agent quit.
    const pid_t quitter = agent.start({"--quit"});
    EXPECT_EQ(AgentProcess::wait_exit(quitter, 10s), 0);
    EXPECT_EQ(AgentProcess::wait_exit(first, 15s), 0);
    kill_if_running(first);
}

mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The web engine names its folders after the program, which is the agent's
// identifier too: at a first start it must neither make the data folder
// before us nor keep anything of its own there.
TEST(AgentProcess, AFirstStartKeepsTheDataAndLogFoldersPrivateAndFreeOfWebEngineData) {
    support::TempDir home;
    AgentProcess agent(home);
    const pid_t pid = agent.start();
    ASSERT_TRUE(agent.wait_for(agent.data_dir() / "agent.sqlite3-wal", 20s));
    // Long enough for the popover's page to load and the web engine to settle.
    EXPECT_FALSE(AgentProcess::wait_exit(pid, 2s));
    EXPECT_EQ(mode_of(agent.data_dir()), 0700u);
    EXPECT_EQ(mode_of(agent.log_dir()), 0700u);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(agent.data_dir())) {
        names.insert(entry.path().filename().string());
        if (entry.is_regular_file()) {
            EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"agent.sqlite3", "agent.sqlite3-shm",
                                            "agent.sqlite3-wal", "instance.lock"}));
    EXPECT_FALSE(fs::exists(home.path() / ".cache" / "app.quenmarlo.agent"));
    kill(pid, SIGTERM);
    if (!AgentProcess::wait_exit(pid, 10s)) kill_if_running(pid);
}

// Runs the agent with exactly the given environment and arguments; answers
// its exit status and what it wrote to standard error.
std::pair<std::optional<int>, std::string> run_with_environment(
    std::vector<std::string> env, std::vector<std::string> extra = {}) {
    std::vector<char*> argv{const_cast<char*>(HALYX_AGENT_BINARY)};
    for (auto& a : extra) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string err;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
    close(out[0]);
    const auto status = AgentProcess::wait_exit(pid, 20s);
    kill_if_running(pid);
    return {status, err};
}

std::string inherited(const char* name) {
    const char* value = std::getenv(name);
    return std::string(name) + "=" + (value ? value : "");
}

TEST(AgentProcess, AFailingStartPrintsWhyAndEndsWithStatusOne) {
    support::TempDir home;
    AgentProcess agent(home);  // makes the runtime folder
    const std::string runtime = "XDG_RUNTIME_DIR=" + (home.path() / "runtime").string();
    {
        // Without a home folder there is no data folder to work in.
        auto [status, err] =
            run_with_environment({inherited("DISPLAY"), inherited("XAUTHORITY"), runtime,
                                  inherited("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")});
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find("Failed to setup app: the app data folder is unavailable: "),
                  std::string::npos)
            << err;
    }
    {
        // Without a display the application cannot be built at all.
        auto [status, err] = run_with_environment({"HOME=" + home.path().string(), runtime});
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.rfind("Error: ", 0) == 0 || err.find("\nError: ") != std::string::npos, true)
            << err;
    }
}

constexpr const char* kLink =
    "quenmarlo://enroll?server=https%3A%2F%2Fexample.test&code=ABCD-2345-EFGH";

// A launch that cannot reach the agent that runs must say so and fail: going
// on as a first launch would wait for that agent's instance lock, end with
// status 0, and lose the link it was started with.
TEST(AgentProcess, ASecondLaunchThatCannotHandOverSaysWhyAndFails) {
    support::TempDir home;
    AgentProcess agent(home);
    const pid_t first = agent.start();
    const fs::path socket = home.path() / "runtime" / "app.quenmarlo.agent" / "instance.sock";
    ASSERT_TRUE(agent.wait_for(socket, 20s));
    // Stopped, it still takes the connection but never answers.
    ASSERT_EQ(kill(first, SIGSTOP), 0);
    const auto [status, err] = run_with_environment(agent.environment(), {kLink});
    kill(first, SIGCONT);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("single instance: the single-instance socket failed: the running agent "
                       "did not answer in time"),
              std::string::npos)
        << err;
    // The running agent was not disturbed: a later launch still reaches it.
    const auto [quit_status, quit_err] = run_with_environment(agent.environment(), {"--quit"});
    EXPECT_EQ(quit_status, 0) << quit_err;
    EXPECT_EQ(AgentProcess::wait_exit(first, 15s), 0);
    kill_if_running(first);
}

TEST(AgentProcess, ALaunchWhoseRuntimeFolderIsNotItsOwnSaysWhyAndFails) {
    struct Case {
        const char* what;
        bool needs_root;
        // Makes the folders unusable; answers the environment to start with.
        std::function<std::vector<std::string>(const AgentProcess&, const fs::path&)> prepare;
        const char* said;
    };
    const Case cases[] = {
        {"the socket folder is a link to someone else's", false,
         [](const AgentProcess& agent, const fs::path& home) {
             fs::create_directories(home / "elsewhere");
             fs::create_directory_symlink(home / "elsewhere",
                                          home / "runtime" / "app.quenmarlo.agent");
             return agent.environment();
         },
         "single instance: the single-instance folder is unusable: "},
        {"no runtime folder is set and the one in the temporary folder is another user's", true,
         [](const AgentProcess& agent, const fs::path& home) {
             const fs::path own = home / "tmp" / ("quenmarlo-runtime-" + std::to_string(geteuid()));
             fs::create_directories(own);
             fs::permissions(own, fs::perms::owner_all);
             EXPECT_EQ(chown(own.c_str(), 65534, 65534), 0);
             auto env = agent.environment();
             std::erase_if(env,
                           [](const std::string& e) { return e.starts_with("XDG_RUNTIME_DIR="); });
             env.push_back("TMPDIR=" + (home / "tmp").string());
             return env;
         },
         "single instance: the runtime folder is unusable: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && geteuid() != 0) continue;
        support::TempDir home;
        AgentProcess agent(home);
        const auto env = c.prepare(agent, home.path());
        const auto [status, err] = run_with_environment(env, {kLink});
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(agent.data_dir() / "agent.sqlite3"));
    }
}

}  // namespace
