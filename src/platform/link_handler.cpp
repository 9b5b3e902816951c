#include "platform/link_handler.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/try.h"
#include "domain/product.h"
#include "handles/glib.h"

namespace platform {
namespace {

using Kind = AutostartError::Kind;

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
// The group of mimeapps.list that holds each type's chosen handlers, most
// wanted first.
constexpr const char* kDefaultsGroup = "Default Applications";

std::unexpected<AutostartError> key_file_failure(const std::filesystem::path& path,
                                                 const handles::GErrorPtr& error,
                                                 const char* fallback) {
    return std::unexpected(
        AutostartError{Kind::KeyFile, path, {}, handles::error_message(error, fallback)});
}

std::expected<void, AutostartError> make_parent(const std::filesystem::path& file) {
    if (const std::error_code error = create_folders(file.parent_path())) {
        return std::unexpected(AutostartError{Kind::System, file.parent_path(), error});
    }
    return {};
}

// The whole file, or none when it cannot be read (a missing file among them):
// either way it is written anew.
std::optional<std::string> file_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
}

bool names_a_handler(GKeyFile* list) {
    gsize count = 0;
    gchar** handlers = g_key_file_get_string_list(
        list, kDefaultsGroup, std::string(kLinkSchemeType).c_str(), &count, nullptr);
    bool named = false;
    for (gsize i = 0; i < count; ++i) named = named || handlers[i][0] != '\0';
    g_strfreev(handlers);
    return named;
}

}  // namespace

std::expected<std::filesystem::path, AutostartError> user_desktop_entry_file(
    const Environment& env) {
    const std::filesystem::path id(kDesktopEntryId);
    if (auto data = absolute_value(env, "XDG_DATA_HOME")) return *data / "applications" / id;
    if (auto home = absolute_value(env, "HOME")) {
        return *home / ".local" / "share" / "applications" / id;
    }
    return std::unexpected(AutostartError{Kind::NoDataFolder});
}

std::expected<std::filesystem::path, AutostartError> user_mimeapps_file(const Environment& env) {
    if (auto config = absolute_value(env, "XDG_CONFIG_HOME")) return *config / "mimeapps.list";
    if (auto home = absolute_value(env, "HOME")) return *home / ".config" / "mimeapps.list";
    return std::unexpected(AutostartError{Kind::NoConfigFolder});
}

std::expected<std::string, AutostartError> desktop_entry_text(
    const std::filesystem::path& executable) {
    // Quoted only where needed: the plainest form is the one that every
    // reader of Exec= takes as meant, xdg-open's own fallback among them.
    const std::string command =
        TRY(exec_path_argument(executable, ExecQuoting::WhereNeeded)) + " %u";
    const handles::KeyFile keys(g_key_file_new());
    GKeyFile* k = keys.get();
    g_key_file_set_string(k, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE,
                          G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(k, kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, domain::kProductName);
    g_key_file_set_string(k, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, command.c_str());
    g_key_file_set_string(k, kGroup, G_KEY_FILE_DESKTOP_KEY_ICON, domain::kAppId);
    g_key_file_set_boolean(k, kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_string(k, kGroup, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, "Office;");
    const std::string type(kLinkSchemeType);
    const gchar* types[] = {type.c_str()};
    g_key_file_set_string_list(k, kGroup, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, types, 1);
    gsize length = 0;
    const handles::GCharPtr data(g_key_file_to_data(k, &length, nullptr));
    return std::string(data.get(), length);
}

std::expected<bool, AutostartError> keep_desktop_entry(const std::filesystem::path& executable,
                                                       const Environment& env) {
    const std::filesystem::path file = TRY(user_desktop_entry_file(env));
    const std::string text = TRY(desktop_entry_text(executable));
    if (file_text(file) == text) return false;
    TRY(make_parent(file));
    GError* raw = nullptr;
    // A temporary file renamed over the entry: no reader sees half of it.
    if (!g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), &raw)) {
        return key_file_failure(file, handles::GErrorPtr(raw), "not written");
    }
    return true;
}

std::expected<bool, AutostartError> claim_link_scheme(const Environment& env) {
    const std::filesystem::path file = TRY(user_mimeapps_file(env));
    const handles::KeyFile list(g_key_file_new());
    GError* raw = nullptr;
    const auto flags =
        static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    if (!g_key_file_load_from_file(list.get(), file.c_str(), flags, &raw)) {
        const handles::GErrorPtr error(raw);
        if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            return key_file_failure(file, error, "unreadable");
        }
    }
    if (names_a_handler(list.get())) return false;
    const std::string type(kLinkSchemeType);
    const std::string id(kDesktopEntryId);
    const gchar* handlers[] = {id.c_str()};
    g_key_file_set_string_list(list.get(), kDefaultsGroup, type.c_str(), handlers, 1);
    TRY(make_parent(file));
    GError* save_error = nullptr;
    if (!g_key_file_save_to_file(list.get(), file.c_str(), &save_error)) {
        return key_file_failure(file, handles::GErrorPtr(save_error), "not written");
    }
    return true;
}

}  // namespace platform
