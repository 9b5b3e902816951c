#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/unique_fd.h"

namespace platform {
namespace {

// The value of `name` when it is an absolute path; relative values are
// invalid under the XDG rules and ignored.
std::optional<std::filesystem::path> absolute_value(const Environment& env, const char* name) {
    auto value = env(name);
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

std::expected<std::filesystem::path, std::string> app_folder(const Environment& env,
                                                             const char* variable,
                                                             const char* home_relative) {
    if (auto base = absolute_value(env, variable)) return *base / kAppIdentifier;
    if (auto home = absolute_value(env, "HOME")) return *home / home_relative / kAppIdentifier;
    return std::unexpected(std::string("neither ") + variable +
                           " nor HOME is set to an absolute path");
}

std::string system_text(int error) { return std::system_category().message(error); }

}  // namespace

Environment process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

std::expected<std::filesystem::path, std::string> data_dir(const Environment& env) {
    return app_folder(env, "XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, std::string> log_dir(const Environment& env) {
    return app_folder(env, "XDG_STATE_HOME", ".local/state");
}

std::expected<std::filesystem::path, std::string> runtime_dir(const Environment& env) {
    if (auto runtime = absolute_value(env, "XDG_RUNTIME_DIR")) return *runtime;
    const std::filesystem::path temp = absolute_value(env, "TMPDIR").value_or("/tmp");
    auto own = temp / ("quenmarlo-runtime-" + std::to_string(::geteuid()));
    if (auto checked = ensure_private_folder(own); !checked) {
        return std::unexpected(checked.error());
    }
    return own;
}

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected("cannot create " + name + ": " + system_text(errno));
    }
    // Every check runs on the opened folder, so that the folder cannot be
    // swapped between the check and the change of its mode. O_NOFOLLOW
    // refuses a symbolic link in the last place of the path, where another
    // user could have planted one to point us at a folder of theirs.
    UniqueFd folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        const int error = errno;
        struct stat link {};
        if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return std::unexpected(name + " is a symbolic link");
        }
        if (error == ENOTDIR) return std::unexpected(name + " is not a folder");
        return std::unexpected("cannot open " + name + ": " + system_text(error));
    }
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0) {
        return std::unexpected("cannot inspect " + name + ": " + system_text(errno));
    }
    if (info.st_uid != ::geteuid()) {
        return std::unexpected(name + " belongs to uid " + std::to_string(info.st_uid));
    }
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) {
        return std::unexpected("cannot make " + name + " private: " + system_text(errno));
    }
    return {};
}

std::error_code create_folders(const std::filesystem::path& path) {
    if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::error_code{}
                                     : std::make_error_code(std::errc::not_a_directory);
    }
    const auto parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        if (auto error = create_folders(parent)) return error;
    }
    // Another process may create the same folder at the same moment; that
    // folder serves as well as ours.
    if (::mkdir(path.c_str(), 0700) != 0) {
        const int error = errno;
        if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return {};
        }
        return {error, std::system_category()};
    }
    return {};
}

}  // namespace platform
