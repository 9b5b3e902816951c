// The agent's desktop entry and its claim on the link scheme, on real folders
// in a temp folder, read back by the desktop's own tools: xdg-mime and
// xdg-open as a desktop without a session of its own runs them, and
// desktop-file-validate.
#include "platform/link_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using support::read_text;
using support::write_text;

struct Ran {
    int status = -1;  // the exit status, -1 when it did not end normally
    std::string out;
};

// Runs the program with exactly the environment `env` and answers its exit
// status and what it wrote to its standard output.
Ran run(std::vector<std::string> argv, const std::vector<std::string>& env) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> args, vars;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    for (auto& var : env_copy) vars.push_back(var.data());
    vars.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    Ran ran;
    if (spawned == 0) {
        char buffer[512];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
            ran.out.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    }
    ::close(pipe_fds[0]);
    return ran;
}

class LinkHandler : public ::testing::Test {
  protected:
    fs::path entry_file() const {
        return home / "data" / "applications" / "app.quenmarlo.agent.desktop";
    }
    fs::path mimeapps() const { return home / "config" / "mimeapps.list"; }

    // What the desktop's tools see: this home, and no applications but the
    // ones written here (the machine's own folder is an empty one).
    std::vector<std::string> desktop_env() const {
        return {"PATH=/usr/bin:/bin", "HOME=" + home.path().string(),
                "XDG_DATA_HOME=" + (home / "data").string(),
                "XDG_CONFIG_HOME=" + (home / "config").string(),
                "XDG_DATA_DIRS=" + (home / "machine").string(),
                // xdg-open hands links to handlers only where a display is.
                "DISPLAY=:99",
                // Where no handler is found, it would try browsers instead.
                "BROWSER=false"};
    }
    std::string default_handler() const {
        Ran ran =
            run({"xdg-mime", "query", "default", "x-scheme-handler/quenmarlo"}, desktop_env());
        while (!ran.out.empty() && ran.out.back() == '\n') ran.out.pop_back();
        return ran.out;
    }
    // A program that writes the arguments it was started with to `seen`.
    fs::path recording_program(const fs::path& folder) const {
        const fs::path program = folder / "vostrel-halyx";
        write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + seen.string() + "'\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    support::TempDir home;
    fs::path seen = home / "seen";
    platform::Environment env = [this](const char* name) -> std::optional<std::string> {
        const std::map<std::string, std::string> values{
            {"HOME", home.path().string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()}};
        auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
};

TEST(LinkHandlerFolders, FollowTheXdgVariablesAndTheirFallbacks) {
    const auto env_of = [](std::map<std::string, std::string> values) -> platform::Environment {
        return [values](const char* name) -> std::optional<std::string> {
            auto found = values.find(name);
            return found == values.end() ? std::nullopt : std::optional(found->second);
        };
    };
    const auto full = env_of({{"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}});
    EXPECT_EQ(platform::user_desktop_entry_file(full),
              fs::path("/d/applications/app.quenmarlo.agent.desktop"));
    EXPECT_EQ(platform::user_mimeapps_file(full), fs::path("/c/mimeapps.list"));
    // A relative value counts as not set.
    const auto relative =
        env_of({{"XDG_DATA_HOME", "d"}, {"XDG_CONFIG_HOME", "c"}, {"HOME", "/h"}});
    EXPECT_EQ(platform::user_desktop_entry_file(relative),
              fs::path("/h/.local/share/applications/app.quenmarlo.agent.desktop"));
    EXPECT_EQ(platform::user_mimeapps_file(relative), fs::path("/h/.config/mimeapps.list"));
    const auto none = env_of({});
    EXPECT_FALSE(platform::user_desktop_entry_file(none));
    EXPECT_FALSE(platform::user_mimeapps_file(none));
}

TEST_F(LinkHandler, TheEntryNamesTheExecutableTheSchemeAndTheIconAndIsValid) {
    struct Case {
        fs::path executable;
        std::string exec;
    };
    const Case cases[] = {
        {"/opt/halyx/vostrel-halyx", "Exec=/opt/halyx/vostrel-halyx %u\n"},
        {"/opt/Vostrel Halyx/vostrel-halyx", "Exec=\"/opt/Vostrel Halyx/vostrel-halyx\" %u\n"},
        {"/opt/$HOME/a\\b", "Exec=\"/opt/\\\\$HOME/a\\\\\\\\b\" %u\n"},
    };
    for (const auto& c : cases) {
        auto wrote = platform::keep_desktop_entry(c.executable, env);
        ASSERT_TRUE(wrote) << wrote.error().user_text();
        const std::string text = read_text(entry_file());
        EXPECT_NE(text.find(c.exec), std::string::npos) << text;
        for (const char* line :
             {"[Desktop Entry]\n", "Type=Application\n", "Name=Vostrel Halyx\n",
              "Icon=app.quenmarlo.agent\n", "MimeType=x-scheme-handler/quenmarlo;\n"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
        }
        EXPECT_EQ(run({"desktop-file-validate", entry_file().string()}, desktop_env()).status, 0)
            << text;
    }
}

TEST_F(LinkHandler, TheEntryIsWrittenOnlyWhenItNamesAnotherExecutable) {
    EXPECT_EQ(platform::keep_desktop_entry("/opt/a/vostrel-halyx", env), true);
    EXPECT_EQ(platform::keep_desktop_entry("/opt/a/vostrel-halyx", env), false);
    EXPECT_EQ(platform::keep_desktop_entry("/opt/b/vostrel-halyx", env), true);
    EXPECT_NE(read_text(entry_file()).find("Exec=/opt/b/vostrel-halyx %u\n"), std::string::npos);
    // Whatever stands in its place is replaced.
    write_text(entry_file(), "garbage\n");
    EXPECT_EQ(platform::keep_desktop_entry("/opt/b/vostrel-halyx", env), true);
    EXPECT_NE(read_text(entry_file()).find("Exec=/opt/b/vostrel-halyx %u\n"), std::string::npos);
    EXPECT_FALSE(platform::keep_desktop_entry("/opt/\xff/vostrel-halyx", env));
}

// The user's mimeapps.list before, and whether the agent becomes the
// scheme's default in it.
TEST_F(LinkHandler, TheSchemeIsClaimedUnlessTheUserChoseAHandler) {
    const std::string ours = "x-scheme-handler/quenmarlo=app.quenmarlo.agent.desktop;";
    struct Case {
        std::string what;
        std::optional<std::string> before;
        bool claimed;
        std::vector<std::string> kept;  // lines that must still be there
    };
    const Case cases[] = {
        {"no list", std::nullopt, true, {}},
        {"an empty list", "", true, {}},
        {"other types' defaults",
         "# mine\n[Default Applications]\ntext/html=firefox.desktop;\n[Added Associations]\n"
         "image/png=gimp.desktop;\n",
         true,
         {"# mine", "text/html=firefox.desktop;", "[Added Associations]",
          "image/png=gimp.desktop;"}},
        {"an empty choice", "[Default Applications]\nx-scheme-handler/quenmarlo=\n", true, {}},
        {"another handler chosen",
         "[Default Applications]\nx-scheme-handler/quenmarlo=other.desktop;\n",
         false,
         {"x-scheme-handler/quenmarlo=other.desktop;"}},
        {"the agent already chosen", "[Default Applications]\n" + ours + "\n", false, {ours}},
    };
    for (const auto& c : cases) {
        fs::remove_all(home / "config");
        if (c.before) write_text(mimeapps(), *c.before);
        auto claimed = platform::claim_link_scheme(env);
        ASSERT_TRUE(claimed) << c.what << ": " << claimed.error().user_text();
        EXPECT_EQ(*claimed, c.claimed) << c.what;
        const std::string after = read_text(mimeapps());
        if (c.claimed) {
            EXPECT_NE(after.find(ours + "\n"), std::string::npos) << c.what << ": " << after;
        }
        for (const auto& line : c.kept) {
            EXPECT_NE(after.find(line + "\n"), std::string::npos) << c.what << ": " << after;
        }
    }
    // A list that cannot be read is the member's to mend, not ours to replace.
    write_text(mimeapps(), "not a key file\n");
    auto claimed = platform::claim_link_scheme(env);
    ASSERT_FALSE(claimed);
    EXPECT_NE(claimed.error().user_text().find("mimeapps.list"), std::string::npos);
    EXPECT_EQ(read_text(mimeapps()), "not a key file\n");
}

// What a browser does with a link of the scheme: xdg-open asks xdg-mime for
// the handler and starts the program of its entry with the link.
TEST_F(LinkHandler, TheDesktopsOwnToolsHandTheLinkToTheExecutable) {
    fs::create_directories(home / "machine" / "applications");
    EXPECT_EQ(default_handler(), "");
    const fs::path program = recording_program(home.path());
    ASSERT_TRUE(platform::keep_desktop_entry(program, env));
    ASSERT_TRUE(platform::claim_link_scheme(env));
    EXPECT_EQ(default_handler(), "app.quenmarlo.agent.desktop");

    const std::string link =
        "quenmarlo://enroll?server=https%3A%2F%2Fexample.test&token="
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z";
    EXPECT_EQ(run({"xdg-open", link}, desktop_env()).status, 0);
    EXPECT_EQ(read_text(seen), link + "\n");

    // The member's own choice stays the desktop's answer.
    write_text(home / "data" / "applications" / "other.desktop",
               "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
               "MimeType=x-scheme-handler/quenmarlo;\n");
    write_text(mimeapps(), "[Default Applications]\nx-scheme-handler/quenmarlo=other.desktop;\n");
    ASSERT_TRUE(platform::keep_desktop_entry(program, env));
    ASSERT_TRUE(platform::claim_link_scheme(env));
    EXPECT_EQ(default_handler(), "other.desktop");
}

}  // namespace
