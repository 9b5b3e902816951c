#include "platform/autostart.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace platform {
namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
constexpr const char* kEnabledKey = "X-GNOME-Autostart-enabled";
constexpr const char* kHiddenKey = G_KEY_FILE_DESKTOP_KEY_HIDDEN;

struct KeyFileUnref {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Text = std::unique_ptr<gchar, GFree>;

std::string describe(const std::filesystem::path& path, std::string_view reason) {
    return path.string() + ": " + std::string(reason);
}

std::string describe(const std::filesystem::path& path, int error) {
    return describe(path, std::system_category().message(error));
}

std::optional<std::filesystem::path> absolute_value(const Environment& env, const char* name) {
    auto value = env(name);
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

enum class Presence { Missing, Present };

// Whether `file` exists; a missing folder on the way counts as missing too.
std::expected<Presence, std::string> presence(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) return Presence::Present;
    if (errno == ENOENT || errno == ENOTDIR) return Presence::Missing;
    return std::unexpected(describe(file, errno));
}

std::expected<KeyFile, std::string> load(const std::filesystem::path& file) {
    KeyFile keys(g_key_file_new());
    GError* raw = nullptr;
    const auto flags =
        static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    if (!g_key_file_load_from_file(keys.get(), file.c_str(), flags, &raw)) {
        const Error error(raw);
        return std::unexpected(describe(file, error ? error->message : "unreadable"));
    }
    if (!g_key_file_has_group(keys.get(), kGroup)) {
        return std::unexpected(describe(file, "has no [Desktop Entry] group"));
    }
    return keys;
}

// A boolean key as a session reads it: a value that is no boolean counts as
// the session's default, since that is what decides whether the entry runs.
std::optional<bool> boolean_key(GKeyFile* keys, const char* key, bool session_default) {
    if (!g_key_file_has_key(keys, kGroup, key, nullptr)) return std::nullopt;
    GError* raw = nullptr;
    const bool value = g_key_file_get_boolean(keys, kGroup, key, &raw);
    const Error error(raw);
    return error ? session_default : value;
}

std::expected<AutostartEntry, std::string> read_entry(const std::filesystem::path& file) {
    auto keys = load(file);
    if (!keys) return std::unexpected(keys.error());
    AutostartEntry entry;
    GError* raw = nullptr;
    const Text command(g_key_file_get_string(keys->get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, &raw));
    const Error error(raw);
    if (command) {
        entry.command = std::string(command.get());
    } else if (!error || !g_error_matches(error.get(), G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND)) {
        return std::unexpected(describe(file, error ? error->message : "unreadable Exec"));
    }
    const std::optional<bool> enabled = boolean_key(keys->get(), kEnabledKey, true);
    const std::optional<bool> hidden = boolean_key(keys->get(), kHiddenKey, false);
    if (enabled || hidden) entry.approved = enabled.value_or(true) && !hidden.value_or(false);
    return entry;
}

std::expected<std::filesystem::path, std::string> user_entry_file(std::string_view name,
                                                                  const Environment& env) {
    auto dir = user_autostart_dir(env);
    if (!dir) return std::unexpected(dir.error());
    return *dir / autostart_file_name(name);
}

bool user_may_not_change(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::read_only_file_system;
}

}  // namespace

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

std::expected<std::filesystem::path, std::string> user_autostart_dir(const Environment& env) {
    if (auto config = absolute_value(env, "XDG_CONFIG_HOME")) return *config / "autostart";
    if (auto home = absolute_value(env, "HOME")) return *home / ".config" / "autostart";
    return std::unexpected("neither XDG_CONFIG_HOME nor HOME is set to an absolute path");
}

std::vector<std::filesystem::path> machine_autostart_dirs(const Environment& env) {
    std::vector<std::filesystem::path> dirs;
    const auto value = env("XDG_CONFIG_DIRS");
    const std::string list = value && !value->empty() ? *value : "/etc/xdg";
    std::string_view rest = list;
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') dirs.push_back(std::filesystem::path(dir) / "autostart");
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

std::expected<std::string, std::string> autostart_command(const std::filesystem::path& executable) {
    const std::string& path = executable.native();
    if (path.find('\0') != std::string::npos) {
        return std::unexpected("the executable's path contains a NUL character");
    }
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
        return std::unexpected("the executable's path is not valid UTF-8");
    }
    std::string command = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') command.push_back('\\');
        // A single '%' would start a field code that the session expands.
        if (c == '%') command.push_back('%');
        command.push_back(c);
    }
    command.push_back('"');
    return command;
}

std::expected<std::optional<AutostartEntry>, std::string> read_autostart_entry(
    AutostartScope scope, std::string_view name, const AutostartSystem& system) {
    std::vector<std::filesystem::path> files;
    if (scope == AutostartScope::User) {
        auto file = user_entry_file(name, system.env);
        if (!file) return std::unexpected(file.error());
        files.push_back(std::move(*file));
    } else {
        for (const auto& dir : machine_autostart_dirs(system.env)) {
            files.push_back(dir / autostart_file_name(name));
        }
    }
    // Of equally named entries the session starts only the most important.
    for (const auto& file : files) {
        auto found = presence(file);
        if (!found) return std::unexpected(found.error());
        if (*found == Presence::Missing) continue;
        auto entry = read_entry(file);
        if (!entry) return std::unexpected(entry.error());
        return std::optional<AutostartEntry>(std::move(*entry));
    }
    return std::optional<AutostartEntry>();
}

std::expected<void, std::string> write_user_autostart_entry(std::string_view name,
                                                            const std::string& command,
                                                            const AutostartSystem& system) {
    auto file = user_entry_file(name, system.env);
    if (!file) return std::unexpected(file.error());
    if (const std::error_code error = create_folders(file->parent_path())) {
        return std::unexpected(describe(file->parent_path(), error.message()));
    }
    auto found = presence(*file);
    if (!found) return std::unexpected(found.error());
    KeyFile keys;
    if (*found == Presence::Present) {
        if (auto existing = load(*file)) keys = std::move(*existing);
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
    // set_string adds the key file's escapes, so the text read back is
    // `command` exactly.
    g_key_file_set_string(k, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, command.c_str());
    g_key_file_set_boolean(k, kGroup, kEnabledKey, TRUE);
    g_key_file_remove_key(k, kGroup, kHiddenKey, nullptr);
    GError* raw = nullptr;
    // Saving writes a temporary file and renames it over the entry.
    if (!g_key_file_save_to_file(k, file->c_str(), &raw)) {
        const Error error(raw);
        return std::unexpected(describe(*file, error ? error->message : "not written"));
    }
    return {};
}

std::expected<void, std::string> remove_user_autostart_entry(std::string_view name,
                                                             const AutostartSystem& system) {
    auto file = user_entry_file(name, system.env);
    if (!file) return std::unexpected(file.error());
    const std::error_code error = system.remove_file(*file);
    if (!error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return {};
    }
    return std::unexpected(describe(*file, error.message()));
}

std::expected<bool, std::string> remove_machine_autostart_entry(std::string_view name,
                                                                const AutostartSystem& system) {
    bool kept = false;
    for (const auto& dir : machine_autostart_dirs(system.env)) {
        const auto file = dir / autostart_file_name(name);
        auto found = presence(file);
        if (!found) return std::unexpected(found.error());
        if (*found == Presence::Missing) continue;
        const std::error_code error = system.remove_file(file);
        if (!error) continue;
        if (user_may_not_change(error)) {
            kept = true;
            continue;
        }
        if (error == std::errc::no_such_file_or_directory) {
            return std::unexpected(describe(file, "vanished while being deleted"));
        }
        return std::unexpected(describe(file, error.message()));
    }
    return kept;
}

std::expected<std::filesystem::path, std::string> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("/proc/self/exe: " + error.message());
    return path;
}

}  // namespace platform
