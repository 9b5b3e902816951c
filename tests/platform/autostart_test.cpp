#include "platform/autostart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::AutostartEntry;
using platform::AutostartScope;
using platform::AutostartSystem;

platform::Environment environment_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

using support::read_text;
using support::write_text;

bool absent(const std::expected<std::optional<AutostartEntry>, platform::AutostartError>& read) {
    return read && !*read;
}

class Autostart : public ::testing::Test {
  protected:
    fs::path user_dir() const { return home / "config" / "autostart"; }
    fs::path machine_dir(int i) const {
        return home / ("machine" + std::to_string(i)) / "autostart";
    }
    fs::path user_file() const { return user_dir() / "vostrel-halyx.desktop"; }

    support::TempDir home;
    AutostartSystem system{
        .env = environment_of({{"HOME", home.path().string()},
                               {"XDG_CONFIG_HOME", (home / "config").string()},
                               {"XDG_CONFIG_DIRS", (home / "machine1").string() + ":" +
                                                       (home / "machine2").string()}}),
    };
};

TEST(AutostartNames, EntryNamesBecomeStableFileNames) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Vostrel Halyx", "vostrel-halyx.desktop"},
        {"Quenmarlo", "quenmarlo.desktop"},
        {"A/b.c 2", "a-b-c-2.desktop"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(platform::autostart_file_name(name), file);
}

TEST(AutostartFolders, FollowTheXdgVariablesAndTheirFallbacks) {
    EXPECT_EQ(
        platform::user_autostart_dir(environment_of({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})),
        fs::path("/c/autostart"));
    // A relative value counts as not set.
    EXPECT_EQ(
        platform::user_autostart_dir(environment_of({{"XDG_CONFIG_HOME", "c"}, {"HOME", "/h"}})),
        fs::path("/h/.config/autostart"));
    EXPECT_FALSE(platform::user_autostart_dir(environment_of({{"HOME", "h"}})));

    EXPECT_EQ(platform::machine_autostart_dirs(environment_of({})),
              std::vector<fs::path>{"/etc/xdg/autostart"});
    EXPECT_EQ(
        platform::machine_autostart_dirs(environment_of({{"XDG_CONFIG_DIRS", "/a:rel::/b/"}})),
        (std::vector<fs::path>{"/a/autostart", "/b//autostart"}));
}

TEST(AutostartCommand, QuotesEscapesAndRefusesWhatIsNoText) {
    EXPECT_EQ(platform::autostart_command("/opt/my \"x\" `y` $HOME 100% \\z"),
              R"("/opt/my \"x\" \`y\` \$HOME 100%% \\z")");
    EXPECT_FALSE(platform::autostart_command(std::string("/opt/\xff\xfe/agent")));
    EXPECT_FALSE(platform::autostart_command(std::string("/opt/a\0b", 8)));
}

TEST_F(Autostart, TheWrittenFileCarriesBothLevelsOfEscaping) {
    const auto command = platform::autostart_command("/opt/a \"b\" 5% \\c");
    ASSERT_TRUE(command);
    ASSERT_TRUE(platform::write_user_autostart_entry("Vostrel Halyx", *command, system));
    const std::string text = read_text(user_file());
    // The Exec rules escape '"' and '\' once; the key file escapes every '\'
    // once more.
    EXPECT_NE(text.find("Exec=\"/opt/a \\\\\"b\\\\\" 5%% \\\\\\\\c\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Vostrel Halyx\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << text;
}

// Undoes the Exec rules the way the Desktop Entry rules read them: field
// codes first, then the quoting of the one argument.
std::string path_of_exec(const std::string& exec) {
    std::string expanded;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
        expanded.push_back(exec[i]);
    }
    if (expanded.size() < 2 || expanded.front() != '"' || expanded.back() != '"')
        return "not quoted";
    std::string path;
    for (std::size_t i = 1; i + 1 < expanded.size(); ++i) {
        if (expanded[i] == '\\') ++i;
        path.push_back(expanded[i]);
    }
    return path;
}

// Starts the desktop entry with GIO's own launcher ("gio launch"), as a
// GIO-based session does, and answers the program path the started process
// saw as its $0.
std::string path_started_by_gio(const fs::path& entry, const fs::path& fifo) {
    if (::mkfifo(fifo.c_str(), 0600) != 0) return "no fifo";
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "fifo not opened";
    std::string gio = "gio", launch = "launch", file = entry.string();
    char* argv[] = {gio.data(), launch.data(), file.data(), nullptr};
    // No session bus and no display: GIO's launch notice has nowhere to go.
    std::string path = "PATH=/usr/bin:/bin", home_var = "HOME=" + entry.parent_path().string();
    char* envp[] = {path.data(), home_var.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "gio", nullptr, nullptr, argv, envp) != 0) {
        ::close(fd);
        return "gio not started";
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(fd);
        return "gio refused the entry";
    }
    // The started program writes its $0 and closes the pipe; wait for that,
    // with a generous bound so that a broken launch fails instead of hanging.
    std::string seen;
    bool written = false;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20000) <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            seen.append(buffer, static_cast<std::size_t>(n));
            written = true;
        } else if (n == 0 && written) {
            break;
        }
    }
    ::close(fd);
    return seen;
}

TEST_F(Autostart, AnEntryStartsExactlyTheExecutableItWasWrittenFor) {
    fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const fs::path fifo = home / "started";
    struct Case {
        std::string folder;
        bool gio_starts_it;
    };
    // GLib 2.74 checks that an entry's program exists before expanding its
    // field codes, so it refuses any path with '%' in it; those paths are
    // checked by the Desktop Entry rules alone.
    const Case cases[] = {
        {"plain", true},
        {"with blanks  and \"quotes\" 'too'", true},
        {"$HOME `id` \\back\\slash", true},
        {"100% done %f", false},
        {"ünïcode", true},
    };
    for (const auto& c : cases) {
        const fs::path executable = home / "programs" / c.folder / "agent";
        write_text(executable, "#!/bin/sh\nprintf %s \"$0\" > " + fifo.string() + "\n");
        fs::permissions(executable, fs::perms::owner_all);
        const auto command = platform::autostart_command(executable);
        ASSERT_TRUE(command) << c.folder;
        ASSERT_TRUE(platform::write_user_autostart_entry("Vostrel Halyx", *command, system));

        auto entry = platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system);
        ASSERT_TRUE(entry && *entry && (*entry)->command) << c.folder;
        EXPECT_EQ(path_of_exec(*(*entry)->command), executable.string());
        if (c.gio_starts_it) {
            EXPECT_EQ(path_started_by_gio(user_file(), fifo), executable.string());
        }
        fs::remove(fifo);
    }
}

TEST_F(Autostart, ReadsTheCommandAndTheSwitchAsASessionDoes) {
    struct Case {
        std::string text;
        AutostartEntry expected;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=/a\n", {"/a", std::nullopt}},
        {"[Desktop Entry]\nExec=\"/a b\" \\\\\n", {"\"/a b\" \\", std::nullopt}},
        {"[Desktop Entry]\nExec=/a\nX-GNOME-Autostart-enabled=false\n", {"/a", false}},
        {"[Desktop Entry]\nExec=/a\nX-GNOME-Autostart-enabled=true\n", {"/a", true}},
        {"[Desktop Entry]\nExec=/a\nHidden=true\n", {"/a", false}},
        {"[Desktop Entry]\nExec=/a\nHidden=false\nX-GNOME-Autostart-enabled=true\n", {"/a", true}},
        {"[Desktop Entry]\nExec=/a\nHidden=true\nX-GNOME-Autostart-enabled=true\n", {"/a", false}},
        // The session starts an entry whose switch it cannot read.
        {"[Desktop Entry]\nExec=/a\nX-GNOME-Autostart-enabled=maybe\n", {"/a", true}},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", {std::nullopt, true}},
        {"[Desktop Entry]\nName=x\n", {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        write_text(user_file(), c.text);
        auto entry = platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system);
        ASSERT_TRUE(entry && *entry) << c.text;
        EXPECT_EQ((*entry)->command, c.expected.command) << c.text;
        EXPECT_EQ((*entry)->approved, c.expected.approved) << c.text;
    }
}

TEST_F(Autostart, MissingEntriesAreAbsentAndBrokenOnesAreErrors) {
    EXPECT_TRUE(
        absent(platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system)));
    EXPECT_TRUE(
        absent(platform::read_autostart_entry(AutostartScope::Machine, "Vostrel Halyx", system)));
    for (const std::string text :
         {"not a key file\n", "[Other]\nExec=/a\n", "[Desktop Entry]\nExec=\xff\n"}) {
        write_text(user_file(), text);
        auto entry = platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system);
        ASSERT_FALSE(entry) << text;
        EXPECT_NE(entry.error().user_text().find(user_file().string()), std::string::npos)
            << entry.error().user_text();
    }
    fs::remove(user_file());
    fs::create_directories(user_file());
    EXPECT_FALSE(platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system));
}

TEST_F(Autostart, TheMostImportantMachineFolderWins) {
    write_text(machine_dir(2) / "vostrel-halyx.desktop", "[Desktop Entry]\nExec=/second\n");
    auto entry = platform::read_autostart_entry(AutostartScope::Machine, "Vostrel Halyx", system);
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ((*entry)->command, "/second");
    write_text(machine_dir(1) / "vostrel-halyx.desktop",
               "[Desktop Entry]\nExec=/first\nX-GNOME-Autostart-enabled=false\n");
    entry = platform::read_autostart_entry(AutostartScope::Machine, "Vostrel Halyx", system);
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ((*entry)->command, "/first");
    EXPECT_EQ((*entry)->approved, false);
    // The user's folder is not a machine folder.
    EXPECT_TRUE(
        absent(platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system)));
}

TEST_F(Autostart, WritingSwitchesOnAndKeepsWhatElseTheEntryHolds) {
    write_text(user_file(),
               "# the member's note\n[Desktop Entry]\nType=Application\nName=Mine\nComment=kept\n"
               "Exec=/old\nHidden=true\nX-GNOME-Autostart-enabled=false\n");
    ASSERT_TRUE(platform::write_user_autostart_entry("Vostrel Halyx", "\"/new\"", system));
    const std::string text = read_text(user_file());
    EXPECT_NE(text.find("# the member's note"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Mine\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Comment=kept\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    auto entry = platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system);
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ((*entry)->command, "\"/new\"");
    EXPECT_EQ((*entry)->approved, true);

    // A file that is no desktop entry is replaced.
    write_text(user_file(), "garbage\n");
    ASSERT_TRUE(platform::write_user_autostart_entry("Vostrel Halyx", "\"/new\"", system));
    entry = platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system);
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ((*entry)->command, "\"/new\"");
}

TEST_F(Autostart, AFreshEntryCarriesTheAgentsIconAndIsValid) {
    ASSERT_TRUE(
        platform::write_user_autostart_entry("Vostrel Halyx", "\"/opt/a b/agent\"", system));
    const std::string text = read_text(user_file());
    EXPECT_NE(text.find("Icon=app.quenmarlo.agent\n"), std::string::npos) << text;
    const std::string validate = "desktop-file-validate '" + user_file().string() + "'";
    EXPECT_EQ(std::system(validate.c_str()), 0) << text;
    // The member's own icon stays.
    write_text(user_file(), "[Desktop Entry]\nType=Application\nName=x\nIcon=mine\nExec=/a\n");
    ASSERT_TRUE(platform::write_user_autostart_entry("Vostrel Halyx", "\"/a\"", system));
    EXPECT_NE(read_text(user_file()).find("Icon=mine\n"), std::string::npos);
}

TEST_F(Autostart, RemovingTheUserEntryLeavesNothingAndAMissingOneIsFine) {
    EXPECT_TRUE(platform::remove_user_autostart_entry("Vostrel Halyx", system));
    ASSERT_TRUE(platform::write_user_autostart_entry("Vostrel Halyx", "\"/a\"", system));
    EXPECT_TRUE(platform::remove_user_autostart_entry("Vostrel Halyx", system));
    EXPECT_FALSE(fs::exists(user_file()));
}

TEST_F(Autostart, HidingWritesAUserEntryThatSwitchesOffAndKeepsTheRest) {
    const fs::path machine = machine_dir(1) / "vostrel-halyx.desktop";
    const std::string machine_text = "[Desktop Entry]\nType=Application\nName=x\nExec=/a\n";
    write_text(machine, machine_text);
    // No user entry yet: one is made that holds nothing but the switch.
    ASSERT_TRUE(platform::hide_user_autostart_entry("Vostrel Halyx", system));
    auto entry = platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system);
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ(**entry, (AutostartEntry{std::nullopt, false}));

    // An entry of the member's keeps its keys and loses only its switch on.
    write_text(user_file(),
               "# the member's note\n[Desktop Entry]\nType=Application\nName=Mine\nExec=/a\n"
               "X-GNOME-Autostart-enabled=true\n");
    ASSERT_TRUE(platform::hide_user_autostart_entry("Vostrel Halyx", system));
    const std::string text = read_text(user_file());
    EXPECT_NE(text.find("# the member's note"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Mine\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Hidden=true\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("X-GNOME-Autostart-enabled"), std::string::npos) << text;
    entry = platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system);
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ(**entry, (AutostartEntry{"/a", false}));

    // Switching on again takes Hidden away.
    ASSERT_TRUE(platform::write_user_autostart_entry("Vostrel Halyx", "\"/a\"", system));
    entry = platform::read_autostart_entry(AutostartScope::User, "Vostrel Halyx", system);
    ASSERT_TRUE(entry && *entry);
    EXPECT_EQ((*entry)->approved, true);
    EXPECT_EQ(read_text(machine), machine_text);
}

TEST(ExecPathArgument, QuotesOnlyWhereTheDesktopEntryRulesAsk) {
    using platform::ExecQuoting;
    struct Case {
        std::string path;
        std::string where_needed, always;
    };
    const Case cases[] = {
        {"/opt/halyx/bin/vostrel-halyx", "/opt/halyx/bin/vostrel-halyx",
         "\"/opt/halyx/bin/vostrel-halyx\""},
        {"/opt/Vostrel Halyx/agent", "\"/opt/Vostrel Halyx/agent\"",
         "\"/opt/Vostrel Halyx/agent\""},
        {"/opt/$x/a`b`", "\"/opt/\\$x/a\\`b\\`\"", "\"/opt/\\$x/a\\`b\\`\""},
        {"/opt/it's/agent", "\"/opt/it's/agent\"", "\"/opt/it's/agent\""},
        {"/opt/100%/agent", "/opt/100%%/agent", "\"/opt/100%%/agent\""},
        {"/opt/ünïcode/agent", "/opt/ünïcode/agent", "\"/opt/ünïcode/agent\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::exec_path_argument(c.path, ExecQuoting::WhereNeeded), c.where_needed)
            << c.path;
        EXPECT_EQ(platform::exec_path_argument(c.path, ExecQuoting::Always), c.always) << c.path;
    }
    EXPECT_FALSE(platform::exec_path_argument("/opt/\xff/agent", ExecQuoting::WhereNeeded));
}

}  // namespace
