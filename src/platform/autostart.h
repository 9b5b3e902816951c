#pragma once
// The programs a desktop session starts at login: XDG autostart entries, one
// desktop entry file per program, in the user's own autostart folder and in
// the machine-wide ones that every user's session reads.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/folders.h"

namespace platform {

// Deletes one file and answers the system error, or no error. The product
// unlinks; tests see which files would go.
using RemoveFile = std::function<std::error_code(const std::filesystem::path&)>;

// unlink(2) of the path.
[[nodiscard]] RemoveFile process_remove_file();

// Where the entries live (the environment's XDG variables) and how one is
// deleted.
struct AutostartSystem {
    Environment env = process_environment();
    RemoveFile remove_file = process_remove_file();
};

// Why an entry cannot be read, written or deleted: an autostart entry, or one
// of the other desktop files the agent keeps (link_handler.h).
struct AutostartError {
    enum class Kind {
        NoConfigFolder,     // neither XDG_CONFIG_HOME nor HOME is an absolute path
        NoDataFolder,       // neither XDG_DATA_HOME nor HOME is an absolute path
        System,             // a file-system call on `path` failed with `system_error`
        KeyFile,            // GLib cannot read or save `path`; `detail` is its reason
        NoDesktopEntry,     // `path` has no [Desktop Entry] group
        ExecutableHasNul,   // the executable's path holds a NUL character
        ExecutableNotUtf8,  // the executable's path is not valid UTF-8
    };
    Kind kind;
    std::filesystem::path path{};
    std::error_code system_error{};
    std::string detail{};

    // For logs: the file and the reason, e.g.
    // "/home/u/.config/autostart/vostrel-halyx.desktop: Permission denied".
    [[nodiscard]] std::string user_text() const;
};

enum class AutostartScope {
    User,     // $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart
    Machine,  // <dir>/autostart for each dir of $XDG_CONFIG_DIRS, else /etc/xdg/autostart
};

// What an entry holds of interest to us.
struct AutostartEntry {
    // The Exec= value with the key file's string escapes undone; none when
    // the entry has no Exec key.
    std::optional<std::string> command;
    // Whether the session may start the entry: false when
    // X-GNOME-Autostart-enabled is false or Hidden is true (both are how
    // start-up settings switch an entry off), true when either key is there
    // and says otherwise. None when the entry has neither key: an entry
    // without them is started.
    std::optional<bool> approved;

    bool operator==(const AutostartEntry&) const = default;
};

// The file name of the entry for a program name: ASCII letters in lower
// case, digits kept, every other character a '-', then ".desktop". So
// "Vostrel Halyx" is "vostrel-halyx.desktop" and "Quenmarlo" is
// "quenmarlo.desktop". The mapping must never change: it is how a later
// version finds the entries an earlier one wrote.
[[nodiscard]] std::string autostart_file_name(std::string_view name);

// The user's autostart folder. Fails with NoConfigFolder when neither
// XDG_CONFIG_HOME nor HOME is an absolute path.
[[nodiscard]] std::expected<std::filesystem::path, AutostartError> user_autostart_dir(
    const Environment& env);

// The machine-wide autostart folders, most important first; relative entries
// of XDG_CONFIG_DIRS are skipped, as the XDG rules ask.
[[nodiscard]] std::vector<std::filesystem::path> machine_autostart_dirs(const Environment& env);

// How the executable's path is written in an Exec= value.
enum class ExecQuoting {
    Always,       // inside double quotes
    WhereNeeded,  // as it is unless one of its characters is reserved
};

// The executable's path as the first word of an Exec= value: inside double
// quotes, with '"', '`', '$' and '\' inside escaped by a backslash, when
// `quoting` asks for that or a character of the path is one the Desktop Entry
// rules reserve (blanks, quotes, '\', '$', '`', shell operators); as it is
// otherwise. Every '%' is doubled either way (the key file's own escape of
// '\' is added when the entry is written). Fails when the path is not valid
// UTF-8 or holds a NUL character.
[[nodiscard]] std::expected<std::string, AutostartError> exec_path_argument(
    const std::filesystem::path& executable, ExecQuoting quoting);

// The Exec= text that starts `executable` with no arguments: the path always
// inside double quotes (exec_path_argument() with ExecQuoting::Always).
[[nodiscard]] std::expected<std::string, AutostartError> autostart_command(
    const std::filesystem::path& executable);

// The entry `name` of the scope; for the machine scope the one in the most
// important folder that has it. None when no such file exists. Fails when a
// file exists but cannot be read or is no desktop entry, or a folder cannot
// be searched; the error names the file and the reason.
[[nodiscard]] std::expected<std::optional<AutostartEntry>, AutostartError> read_autostart_entry(
    AutostartScope scope, std::string_view name, const AutostartSystem& system);

// Writes the user's entry `name` with Exec=`command` and
// X-GNOME-Autostart-enabled=true and without Hidden, creating the folder when
// missing; an entry without an icon gets the agent's (Icon=app.quenmarlo.agent).
// Other keys of an existing entry are kept; an existing file that is
// no desktop entry is replaced. The file is replaced in one step, so a
// session never reads half an entry. Fails with the reason.
[[nodiscard]] std::expected<void, AutostartError> write_user_autostart_entry(
    std::string_view name, const std::string& command, const AutostartSystem& system);

// Writes the user's entry `name` with Hidden=true and without
// X-GNOME-Autostart-enabled, creating the folder when missing. A user's entry
// hides a machine-wide entry of the same file name from the user's session,
// so this is how the user switches off an entry that the machine's folders
// hold: those belong to the administrator and are never changed. Other keys
// of an existing entry are kept. Fails with the reason.
[[nodiscard]] std::expected<void, AutostartError> hide_user_autostart_entry(
    std::string_view name, const AutostartSystem& system);

// Deletes the user's entry `name`; a missing one is no failure. Fails with
// the reason.
[[nodiscard]] std::expected<void, AutostartError> remove_user_autostart_entry(
    std::string_view name, const AutostartSystem& system);

// The path of the running executable, read from /proc/self/exe; a System
// error of that path when it cannot be read.
[[nodiscard]] std::expected<std::filesystem::path, AutostartError> running_executable();

}  // namespace platform
