#include "platform/autostart.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "base/try.h"
#include "domain/product.h"
#include "handles/glib.h"

namespace platform {
namespace {

using Kind = AutostartError::Kind;

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
constexpr const char* kEnabledKey = "X-GNOME-Autostart-enabled";
constexpr const char* kHiddenKey = G_KEY_FILE_DESKTOP_KEY_HIDDEN;

std::unexpected<AutostartError> system_failure(const std::filesystem::path& path,
                                               std::error_code error) {
    return std::unexpected(AutostartError{Kind::System, path, error});
}

std::unexpected<AutostartError> system_failure(const std::filesystem::path& path, int error) {
    return system_failure(path, std::error_code(error, std::system_category()));
}

std::unexpected<AutostartError> key_file_failure(const std::filesystem::path& path,
                                                 const handles::GErrorPtr& error,
                                                 const char* fallback) {
    return std::unexpected(
        AutostartError{Kind::KeyFile, path, {}, handles::error_message(error, fallback)});
}

std::unexpected<AutostartError> failure(Kind kind, const std::filesystem::path& path = {}) {
    return std::unexpected(AutostartError{kind, path});
}

enum class Presence { Missing, Present };

// Whether `file` exists; a missing folder on the way counts as missing too.
std::expected<Presence, AutostartError> presence(const std::filesystem::path& file) {
    struct stat info{};
    if (::stat(file.c_str(), &info) == 0) return Presence::Present;
    if (errno == ENOENT || errno == ENOTDIR) return Presence::Missing;
    return system_failure(file, errno);
}

std::expected<handles::KeyFile, AutostartError> load(const std::filesystem::path& file) {
    handles::KeyFile keys(g_key_file_new());
    GError* raw = nullptr;
    const auto flags =
        static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    if (!g_key_file_load_from_file(keys.get(), file.c_str(), flags, &raw)) {
        return key_file_failure(file, handles::GErrorPtr(raw), "unreadable");
    }
    if (!g_key_file_has_group(keys.get(), kGroup)) return failure(Kind::NoDesktopEntry, file);
    return keys;
}

// A boolean key as a session reads it: a value that is no boolean counts as
// the session's default, since that is what decides whether the entry runs.
std::optional<bool> boolean_key(GKeyFile* keys, const char* key, bool session_default) {
    if (!g_key_file_has_key(keys, kGroup, key, nullptr)) return std::nullopt;
    GError* raw = nullptr;
    const bool value = g_key_file_get_boolean(keys, kGroup, key, &raw);
    const handles::GErrorPtr error(raw);
    return error ? session_default : value;
}

std::expected<AutostartEntry, AutostartError> read_entry(const std::filesystem::path& file) {
    const handles::KeyFile keys = TRY(load(file));
    AutostartEntry entry;
    GError* raw = nullptr;
    const handles::GCharPtr command(
        g_key_file_get_string(keys.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, &raw));
    const handles::GErrorPtr error(raw);
    if (command) {
        entry.command = std::string(command.get());
    } else if (!error ||
               !g_error_matches(error.get(), G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND)) {
        return key_file_failure(file, error, "unreadable Exec");
    }
    const std::optional<bool> enabled = boolean_key(keys.get(), kEnabledKey, true);
    const std::optional<bool> hidden = boolean_key(keys.get(), kHiddenKey, false);
    if (enabled || hidden) entry.approved = enabled.value_or(true) && !hidden.value_or(false);
    return entry;
}

std::expected<std::filesystem::path, AutostartError> user_entry_file(std::string_view name,
                                                                     const Environment& env) {
    return TRY(user_autostart_dir(env)) / autostart_file_name(name);
}

// Loads the user's entry `name` (a new one when there is none, or when the
// file is no desktop entry), gives it a type and a name when it has none,
// lets `change` set its keys, and saves it. Saving writes a temporary file and
// renames it over the entry, so a session never reads half an entry.
template <class Change>
std::expected<void, AutostartError> edit_user_entry(std::string_view name,
                                                    const AutostartSystem& system,
                                                    Change&& change) {
    const std::filesystem::path file = TRY(user_entry_file(name, system.env));
    if (const std::error_code error = create_folders(file.parent_path())) {
        return system_failure(file.parent_path(), error);
    }
    handles::KeyFile keys;
    if (TRY(presence(file)) == Presence::Present) {
        if (auto existing = load(file)) keys = std::move(*existing);
    }
    if (!keys) keys.reset(g_key_file_new());
    GKeyFile* k = keys.get();
    const std::string name_text(name);
    if (!g_key_file_has_key(k, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr)) {
        g_key_file_set_string(k, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                              G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    }
    if (!g_key_file_has_key(k, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, nullptr)) {
        g_key_file_set_string(k, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, name_text.c_str());
    }
    change(k);
    GError* raw = nullptr;
    if (!g_key_file_save_to_file(k, file.c_str(), &raw)) {
        return key_file_failure(file, handles::GErrorPtr(raw), "not written");
    }
    return {};
}

}  // namespace

std::string AutostartError::user_text() const {
    std::string file = path.string();
    switch (kind) {
        case Kind::NoConfigFolder:
            return "neither XDG_CONFIG_HOME nor HOME is set to an absolute path";
        case Kind::NoDataFolder:
            return "neither XDG_DATA_HOME nor HOME is set to an absolute path";
        case Kind::System:
            return file + ": " + system_error.message();
        case Kind::KeyFile:
            return file + ": " + detail;
        case Kind::NoDesktopEntry:
            return file + ": has no [Desktop Entry] group";
        case Kind::ExecutableHasNul:
            return "the executable's path contains a NUL character";
        case Kind::ExecutableNotUtf8:
            return "the executable's path is not valid UTF-8";
    }
    return file;
}

RemoveFile process_remove_file() {
    return [](const std::filesystem::path& file) {
        if (::unlink(file.c_str()) == 0) return std::error_code();
        return std::error_code(errno, std::system_category());
    };
}

std::string autostart_file_name(std::string_view name) {
    std::string file;
    file.reserve(name.size() + 8);
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            file.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            file.push_back(c);
        } else {
            file.push_back('-');
        }
    }
    return file + ".desktop";
}

std::expected<std::filesystem::path, AutostartError> user_autostart_dir(const Environment& env) {
    if (auto config = absolute_value(env, "XDG_CONFIG_HOME")) return *config / "autostart";
    if (auto home = absolute_value(env, "HOME")) return *home / ".config" / "autostart";
    return failure(Kind::NoConfigFolder);
}

std::vector<std::filesystem::path> machine_autostart_dirs(const Environment& env) {
    std::vector<std::filesystem::path> dirs;
    const auto value = env("XDG_CONFIG_DIRS");
    const std::string list = value && !value->empty() ? *value : "/etc/xdg";
    std::string_view rest = list;
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && dir.front() == '/')
            dirs.push_back(std::filesystem::path(dir) / "autostart");
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

std::expected<std::string, AutostartError> exec_path_argument(
    const std::filesystem::path& executable, ExecQuoting quoting) {
    const std::string& path = executable.native();
    if (path.find('\0') != std::string::npos) return failure(Kind::ExecutableHasNul);
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
        return failure(Kind::ExecutableNotUtf8);
    }
    // The characters the Desktop Entry rules reserve in an argument.
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quoted = quoting == ExecQuoting::Always || path.empty() ||
                        path.find_first_of(kReserved) != std::string::npos;
    std::string command = quoted ? "\"" : "";
    for (const char c : path) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) command.push_back('\\');
        // A single '%' would start a field code that the session expands.
        if (c == '%') command.push_back('%');
        command.push_back(c);
    }
    if (quoted) command.push_back('"');
    return command;
}

std::expected<std::string, AutostartError> autostart_command(
    const std::filesystem::path& executable) {
    return exec_path_argument(executable, ExecQuoting::Always);
}

std::expected<std::optional<AutostartEntry>, AutostartError> read_autostart_entry(
    AutostartScope scope, std::string_view name, const AutostartSystem& system) {
    std::vector<std::filesystem::path> files;
    if (scope == AutostartScope::User) {
        files.push_back(TRY(user_entry_file(name, system.env)));
    } else {
        for (const auto& dir : machine_autostart_dirs(system.env)) {
            files.push_back(dir / autostart_file_name(name));
        }
    }
    // Of equally named entries the session starts only the most important.
    for (const auto& file : files) {
        if (TRY(presence(file)) == Presence::Missing) continue;
        return std::optional<AutostartEntry>(TRY(read_entry(file)));
    }
    return std::optional<AutostartEntry>();
}

std::expected<void, AutostartError> write_user_autostart_entry(std::string_view name,
                                                               const std::string& command,
                                                               const AutostartSystem& system) {
    return edit_user_entry(name, system, [&command](GKeyFile* keys) {
        // set_string adds the key file's escapes, so the text read back is
        // `command` exactly.
        g_key_file_set_string(keys, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, command.c_str());
        // Start-up settings show the entry with the agent's own icon.
        if (!g_key_file_has_key(keys, kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr)) {
            g_key_file_set_string(keys, kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, domain::kAppId);
        }
        g_key_file_set_boolean(keys, kGroup, kEnabledKey, TRUE);
        g_key_file_remove_key(keys, kGroup, kHiddenKey, nullptr);
    });
}

std::expected<void, AutostartError> hide_user_autostart_entry(std::string_view name,
                                                              const AutostartSystem& system) {
    return edit_user_entry(name, system, [](GKeyFile* keys) {
        g_key_file_set_boolean(keys, kGroup, kHiddenKey, TRUE);
        // A switch left at true beside Hidden would only mislead whoever
        // reads the file; Hidden alone decides.
        g_key_file_remove_key(keys, kGroup, kEnabledKey, nullptr);
    });
}

std::expected<void, AutostartError> remove_user_autostart_entry(std::string_view name,
                                                                const AutostartSystem& system) {
    const std::filesystem::path file = TRY(user_entry_file(name, system.env));
    const std::error_code error = system.remove_file(file);
    if (!error || error == std::errc::no_such_file_or_directory ||
        error == std::errc::not_a_directory) {
        return {};
    }
    return system_failure(file, error);
}

std::expected<std::filesystem::path, AutostartError> running_executable() {
    const std::filesystem::path self = "/proc/self/exe";
    std::error_code error;
    auto path = std::filesystem::read_symlink(self, error);
    if (error) return system_failure(self, error);
    return path;
}

}  // namespace platform
