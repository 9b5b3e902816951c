// Open at login through the commands and the start-up upkeep, and the
// upkeep of the agent's link handler, on real folders in a temp folder.
#include "app/login/login_item.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "app/context.h"
#include "app/login/link_handler.h"
#include "store/open.h"
#include "support/fake_clock.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shell::Json;

const std::string kFailedText = "Vostrel Halyx could not change Open at Login.";

struct Answer {
    bool ok = false;
    Json value;
};

class LoginItem : public ::testing::Test {
  protected:
    void SetUp() override {
        auto memory = store::open_memory_store();
        ASSERT_TRUE(memory);
        auto state = std::make_unique<app::AppState>();
        state->log_dir = home / "log";
        state->engine = std::make_shared<engine::Engine>(std::move(*memory), std::nullopt);
        app.manage(std::move(state));

        const std::map<std::string, std::string> values{
            {"HOME", home.path().string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_CONFIG_DIRS", (home / "machine").string()}};
        system.autostart.env = [values](const char* name) -> std::optional<std::string> {
            auto found = values.find(name);
            return found == values.end() ? std::nullopt : std::optional(found->second);
        };
        // The machine's folders are the administrator's: nothing of them
        // may go, whatever the user's rights there.
        system.autostart.remove_file = [this](const fs::path& file) {
            if (file.parent_path() == machine_file().parent_path())
                machine_removals.push_back(file);
            return platform::process_remove_file()(file);
        };
        system.executable = [this]() -> std::expected<fs::path, platform::AutostartError> {
            if (executable.empty()) {
                return std::unexpected(platform::AutostartError{
                    platform::AutostartError::Kind::System, "/proc/self/exe",
                    std::make_error_code(std::errc::no_such_file_or_directory)});
            }
            return executable;
        };
    }

    fs::path user_file(std::string_view file = "vostrel-halyx.desktop") const {
        return home / "config" / "autostart" / file;
    }
    fs::path machine_file(std::string_view file = "vostrel-halyx.desktop") const {
        return home / "machine" / "autostart" / file;
    }
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    static std::string entry_for(const fs::path& program, const std::string& extra = "") {
        return "[Desktop Entry]\nType=Application\nName=x\nExec=\"" + program.string() + "\"\n" +
               extra;
    }
    // The command the user's entry starts, as written.
    std::optional<std::string> user_command() const {
        auto entry = platform::read_autostart_entry(platform::AutostartScope::User,
                                                    app::kLoginItemName, system.autostart);
        if (!entry || !*entry) return std::nullopt;
        return (*entry)->command;
    }
    std::vector<std::string> logged_codes() const {
        std::ifstream in(home / "log" / "agent.log");
        std::vector<std::string> codes;
        for (std::string line; std::getline(in, line);)
            codes.push_back(line.substr(line.rfind(' ') + 1));
        return codes;
    }

    Answer call(const std::string& name, Json args = Json::object()) {
        Answer answer;
        bool answered = false;
        shell::CommandCall call{.name = name,
                                .args = std::move(args),
                                .raw_body = std::nullopt,
                                .window_label = "main",
                                .responder = shell::Responder([&](bool ok, Json value) {
                                    answered = true;
                                    answer = {ok, std::move(value)};
                                })};
        app::answer(call.responder, name == "launch_at_login"
                                        ? app::launch_at_login(app, call, system)
                                        : app::set_launch_at_login(app, call, system));
        EXPECT_TRUE(answered) << name;
        return answer;
    }
    Json launch_at_login() {
        const Answer a = call("launch_at_login");
        EXPECT_TRUE(a.ok) << a.value;
        return a.value;
    }
    Answer set_launch_at_login(bool enabled) {
        return call("set_launch_at_login", {{"enabled", enabled}});
    }

    support::TempDir home;
    fs::path executable = home / "opt" / "Vostrel Halyx" / "vostrel-halyx";
    std::vector<fs::path> machine_removals;
    app::LoginSystem system;
    support::FakeClock clock;
    base::TaskPool runtime{1};
    support::RecordingShell shell_;
    app::App app{shell_, runtime, clock, app::build_app_context()};
};

TEST_F(LoginItem, TurningOnAndOffWritesAndRemovesTheUserEntry) {
    EXPECT_EQ(launch_at_login(), false);
    const Answer on = set_launch_at_login(true);
    EXPECT_TRUE(on.ok);
    EXPECT_EQ(on.value, nullptr);
    EXPECT_EQ(launch_at_login(), true);
    EXPECT_EQ(user_command(), '"' + executable.string() + '"');
    const Answer off = set_launch_at_login(false);
    EXPECT_TRUE(off.ok);
    EXPECT_EQ(off.value, nullptr);
    EXPECT_EQ(launch_at_login(), false);
    EXPECT_FALSE(fs::exists(user_file()));
    EXPECT_TRUE(logged_codes().empty());
    EXPECT_TRUE(shell_.emitted().empty());
}

TEST_F(LoginItem, AnEntrySwitchedOffInStartUpSettingsCountsAsOffUntilTurnedOn) {
    for (const std::string off : {"X-GNOME-Autostart-enabled=false\n", "Hidden=true\n"}) {
        write(user_file(), entry_for(executable, off));
        EXPECT_EQ(launch_at_login(), false) << off;
        EXPECT_TRUE(set_launch_at_login(true).ok);
        EXPECT_EQ(launch_at_login(), true) << off;
    }
    // The user's switch also holds back a machine-wide entry of the name.
    write(machine_file(), entry_for("/usr/bin/vostrel-halyx"));
    write(user_file(), "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(launch_at_login(), false);
}

TEST_F(LoginItem, AMachineWideEntryCountsUntilTheUserSwitchesIt) {
    write(machine_file(), entry_for("/usr/bin/vostrel-halyx"));
    EXPECT_EQ(launch_at_login(), true);
    write(machine_file(), entry_for("/usr/bin/vostrel-halyx", "X-GNOME-Autostart-enabled=false\n"));
    EXPECT_EQ(launch_at_login(), false);
}

// Turning off where the machine's folders hold an entry, from each state the
// user's folder can be in: the user's entry hides the machine-wide one, which
// stays exactly as the administrator wrote it, and turning on again works.
TEST_F(LoginItem, TurningOffHidesAMachineWideEntryAndNeverTouchesIt) {
    struct Case {
        std::string what;
        std::optional<std::string> user_before;
    };
    const Case cases[] = {
        {"no user entry", std::nullopt},
        {"the user's entry on", entry_for(executable)},
        {"the user's entry stale", entry_for("/old/place/vostrel-halyx")},
        {"already hidden", entry_for(executable, "Hidden=true\n")},
    };
    const std::string machine_text = entry_for("/usr/bin/vostrel-halyx");
    for (const auto& c : cases) {
        fs::remove_all(home / "config");
        fs::remove_all(home / "log");
        write(machine_file(), machine_text);
        if (c.user_before) write(user_file(), *c.user_before);

        const Answer off = set_launch_at_login(false);
        EXPECT_TRUE(off.ok) << c.what << ": " << off.value;
        EXPECT_EQ(off.value, nullptr) << c.what;
        EXPECT_EQ(launch_at_login(), false) << c.what;
        const std::string hidden = support::read_text(user_file());
        EXPECT_NE(hidden.find("Hidden=true\n"), std::string::npos) << c.what << ": " << hidden;
        EXPECT_EQ(std::system(("desktop-file-validate '" + user_file().string() + "'").c_str()), 0)
            << c.what << ": " << hidden;
        // The next start leaves the switch as the member set it.
        app::keep_login_item(app, system);
        EXPECT_EQ(launch_at_login(), false) << c.what;

        EXPECT_TRUE(set_launch_at_login(true).ok) << c.what;
        EXPECT_EQ(launch_at_login(), true) << c.what;
        EXPECT_EQ(user_command(), '"' + executable.string() + '"') << c.what;
        // A current entry over a machine-wide one is current: nothing to do.
        app::keep_login_item(app, system);
        EXPECT_TRUE(logged_codes().empty()) << c.what;
        EXPECT_EQ(support::read_text(machine_file()), machine_text) << c.what;
    }
    EXPECT_TRUE(machine_removals.empty());
}

TEST_F(LoginItem, FailuresAnswerTheChangeFailedText) {
    write(user_file(), "not a desktop entry\n");
    EXPECT_EQ(call("launch_at_login").value, kFailedText);
    fs::remove(user_file());
    fs::create_directories(user_file());  // neither readable nor deletable as an entry
    EXPECT_EQ(call("launch_at_login").value, kFailedText);
    EXPECT_EQ(set_launch_at_login(false).value, kFailedText);
    fs::remove(user_file());

    executable.clear();
    EXPECT_EQ(set_launch_at_login(true).value, kFailedText);
    executable = "/opt/\xff/agent";
    EXPECT_EQ(set_launch_at_login(true).value, kFailedText);

    const Answer missing = call("set_launch_at_login");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value.get<std::string>().rfind(
                  "invalid args `enabled` for command `set_launch_at_login`", 0),
              0u)
        << missing.value;
}

// The upkeep at start, case by case: what is there before, what the user's
// entries are after, and what is logged.
TEST_F(LoginItem, TheUpkeepMovesTheOldNameOverAndRegistersStaleEntriesAgain) {
    struct Case {
        std::string what;
        std::map<std::string, std::string> user_before, machine_before;
        std::optional<std::string> new_entry_after;  // the command, none for no entry
        bool old_entry_left;
        std::vector<std::string> codes;
    };
    const std::string quoted = '"' + executable.string() + '"';
    const std::string current = entry_for(executable);
    const Case cases[] = {
        {"nothing there", {}, {}, std::nullopt, false, {}},
        {"old entry on",
         {{"quenmarlo.desktop", entry_for("/old/quenmarlo")}},
         {},
         quoted,
         false,
         {"login_item_renamed"}},
        {"old entry off",
         {{"quenmarlo.desktop", entry_for("/old/quenmarlo", "X-GNOME-Autostart-enabled=false\n")}},
         {},
         std::nullopt,
         false,
         {"login_item_renamed_off"}},
        // The old machine-wide entry stays, hidden from the user's session.
        {"old machine-wide entry",
         {},
         {{"quenmarlo.desktop", entry_for("/old/quenmarlo")}},
         quoted,
         true,
         {"login_item_renamed"}},
        {"old machine-wide entry already hidden",
         {{"quenmarlo.desktop", "[Desktop Entry]\nHidden=true\n"}},
         {{"quenmarlo.desktop", entry_for("/old/quenmarlo")}},
         std::nullopt,
         true,
         {}},
        {"old entry on beside a current new one",
         {{"quenmarlo.desktop", entry_for("/old/quenmarlo")}, {"vostrel-halyx.desktop", current}},
         {},
         quoted,
         false,
         {"login_item_renamed"}},
        {"executable moved",
         {{"vostrel-halyx.desktop", entry_for("/old/place/vostrel-halyx")}},
         {},
         quoted,
         false,
         {"login_item_registered_again"}},
        {"path differs in letter case only",
         {{"vostrel-halyx.desktop",
           entry_for(fs::path(executable).replace_filename("Vostrel-Halyx"))}},
         {},
         quoted,
         false,
         {"login_item_registered_again"}},
        {"current entry", {{"vostrel-halyx.desktop", current}}, {}, quoted, false, {}},
        {"only the switch is left",
         {{"vostrel-halyx.desktop", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n"}},
         {},
         quoted,
         false,
         {"login_item_registered_again"}},
        {"switched off and stale",
         {{"vostrel-halyx.desktop",
           entry_for("/old/place/vostrel-halyx", "X-GNOME-Autostart-enabled=false\n")}},
         {},
         "\"/old/place/vostrel-halyx\"",
         false,
         {}},
        // The user's entry takes the machine-wide one's place.
        {"current entry over a machine-wide one",
         {{"vostrel-halyx.desktop", current}},
         {{"vostrel-halyx.desktop", entry_for("/usr/bin/vostrel-halyx")}},
         quoted,
         false,
         {}},
        {"unreadable old entry",
         {{"quenmarlo.desktop", "garbage\n"},
          {"vostrel-halyx.desktop", entry_for("/old/place/vostrel-halyx")}},
         {},
         quoted,
         true,
         {"login_item_rename_failed", "login_item_registered_again"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(home / "config");
        fs::remove_all(home / "machine");
        fs::remove_all(home / "log");
        for (const auto& [file, text] : c.user_before) write(user_file(file), text);
        for (const auto& [file, text] : c.machine_before) write(machine_file(file), text);
        app::keep_login_item(app, system);
        EXPECT_EQ(user_command(), c.new_entry_after) << c.what;
        EXPECT_EQ(fs::exists(user_file("quenmarlo.desktop")), c.old_entry_left) << c.what;
        EXPECT_EQ(logged_codes(), c.codes) << c.what;
    }
    EXPECT_TRUE(machine_removals.empty());
}

TEST_F(LoginItem, WithoutItsExecutableBothPhasesFailAndStartUpGoesOn) {
    write(user_file("quenmarlo.desktop"), entry_for("/old/quenmarlo"));
    executable.clear();
    app::keep_login_item(app, system);
    EXPECT_EQ(logged_codes(),
              (std::vector<std::string>{"login_item_rename_failed", "login_item_refresh_failed"}));
    EXPECT_TRUE(fs::exists(user_file("quenmarlo.desktop")));
}

// The link handler's upkeep in the same home: the user's applications folder
// falls back to $HOME/.local/share, as no XDG_DATA_HOME is set here.
class LinkHandlerUpkeep : public LoginItem {
  protected:
    void SetUp() override {
        LoginItem::SetUp();
        link_system.env = system.autostart.env;
        link_system.executable = system.executable;
    }
    fs::path entry_file() const {
        return home / ".local" / "share" / "applications" / "app.quenmarlo.agent.desktop";
    }
    fs::path mimeapps() const { return home / "config" / "mimeapps.list"; }

    app::LinkHandlerSystem link_system;
};

TEST_F(LinkHandlerUpkeep, EachStartNamesTheRunningExecutableAndClaimsTheScheme) {
    app::keep_link_handler(app, link_system);
    const std::string exec = "Exec=\"" + executable.string() + "\" %u\n";
    EXPECT_NE(support::read_text(entry_file()).find(exec), std::string::npos);
    EXPECT_NE(support::read_text(mimeapps())
                  .find("x-scheme-handler/quenmarlo=app.quenmarlo.agent.desktop;\n"),
              std::string::npos);
    // A copied build started later takes the entry over.
    executable = home / "copy" / "vostrel-halyx";
    app::keep_link_handler(app, link_system);
    EXPECT_NE(support::read_text(entry_file()).find("Exec=" + executable.string() + " %u\n"),
              std::string::npos);
    EXPECT_TRUE(logged_codes().empty());
}

TEST_F(LinkHandlerUpkeep, FailuresAreLoggedAndStartUpGoesOn) {
    struct Case {
        std::string what;
        bool no_executable;
        std::optional<std::string> mimeapps_text;
        std::vector<std::string> codes;
        bool entry_written;
    };
    const Case cases[] = {
        {"no executable", true, std::nullopt, {"link_handler_entry_failed"}, false},
        {"an unreadable mimeapps.list", false, "garbage\n", {"link_handler_default_failed"}, true},
    };
    const fs::path program = executable;
    for (const auto& c : cases) {
        fs::remove_all(home / ".local");
        fs::remove_all(home / "config");
        fs::remove_all(home / "log");
        executable = c.no_executable ? fs::path() : program;
        if (c.mimeapps_text) write(mimeapps(), *c.mimeapps_text);
        app::keep_link_handler(app, link_system);
        EXPECT_EQ(logged_codes(), c.codes) << c.what;
        EXPECT_EQ(fs::exists(entry_file()), c.entry_written) << c.what;
        // No default is claimed for an entry that is not there.
        if (!c.entry_written) {
            EXPECT_FALSE(fs::exists(mimeapps())) << c.what;
        }
    }
}

}  // namespace
