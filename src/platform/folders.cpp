#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/try.h"
#include "base/unique_fd.h"
#include "domain/product.h"

namespace platform {
namespace {

using Kind = FolderError::Kind;

std::expected<std::filesystem::path, FolderError> app_folder(const Environment& env,
                                                             const char* variable,
                                                             const char* home_relative) {
    if (auto base = absolute_value(env, variable)) return *base / domain::kAppId;
    if (auto home = absolute_value(env, "HOME")) return *home / home_relative / domain::kAppId;
    return std::unexpected(FolderError{Kind::NoBaseFolder, variable});
}

std::unexpected<FolderError> refusal(Kind kind, const std::string& path, int error = 0) {
    return std::unexpected(FolderError{
        kind, path,
        error == 0 ? std::error_code{} : std::error_code(error, std::system_category())});
}

// "a/b/" names the folder that "a/b" names, but a trailing slash makes the
// system follow a symbolic link even under O_NOFOLLOW.
std::filesystem::path without_trailing_slash(const std::filesystem::path& path) {
    return path.has_filename() || !path.has_relative_path() ? path : path.parent_path();
}

}  // namespace

std::string FolderError::user_text() const {
    const std::string reason = system_error.message();
    switch (kind) {
        case Kind::NoBaseFolder:
            return "neither " + subject + " nor HOME is set to an absolute path";
        case Kind::CannotCreate:
            return "cannot create " + subject + ": " + reason;
        case Kind::SymbolicLink:
            return subject + " is a symbolic link";
        case Kind::NotAFolder:
            return subject + " is not a folder";
        case Kind::CannotOpen:
            return "cannot open " + subject + ": " + reason;
        case Kind::CannotInspect:
            return "cannot inspect " + subject + ": " + reason;
        case Kind::OtherOwner:
            return subject + " belongs to uid " + std::to_string(owner);
        case Kind::CannotRestrict:
            return "cannot make " + subject + " private: " + reason;
    }
    return subject;
}

Environment process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::filesystem::path> absolute_value(const Environment& env, const char* name) {
    auto value = env(name);
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

std::expected<std::filesystem::path, FolderError> data_dir(const Environment& env) {
    return app_folder(env, "XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, FolderError> log_dir(const Environment& env) {
    return app_folder(env, "XDG_STATE_HOME", ".local/state");
}

std::expected<std::filesystem::path, FolderError> runtime_dir(const Environment& env) {
    if (auto runtime = absolute_value(env, "XDG_RUNTIME_DIR")) return *runtime;
    const std::filesystem::path temp = absolute_value(env, "TMPDIR").value_or("/tmp");
    auto own = temp / ("quenmarlo-runtime-" + std::to_string(::geteuid()));
    TRY(ensure_private_folder(own));
    return own;
}

std::expected<void, FolderError> ensure_private_folder(const std::filesystem::path& path) {
    const std::filesystem::path folder_path = without_trailing_slash(path);
    const std::string& name = folder_path.native();
    if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) {
        return refusal(Kind::CannotCreate, name, errno);
    }
    // Every check runs on the opened folder, so that the folder cannot be
    // swapped between the check and the change of its mode. O_NOFOLLOW
    // refuses a symbolic link in the last place of the path, where another
    // user could have planted one to point us at a folder of theirs.
    base::UniqueFd folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        const int error = errno;
        struct stat link{};
        if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return refusal(Kind::SymbolicLink, name);
        }
        if (error == ENOTDIR) return refusal(Kind::NotAFolder, name);
        return refusal(Kind::CannotOpen, name, error);
    }
    struct stat info{};
    if (::fstat(folder.get(), &info) != 0) return refusal(Kind::CannotInspect, name, errno);
    if (info.st_uid != ::geteuid()) {
        FolderError error{Kind::OtherOwner, name};
        error.owner = info.st_uid;
        return std::unexpected(std::move(error));
    }
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) {
        return refusal(Kind::CannotRestrict, name, errno);
    }
    return {};
}

std::expected<void, FolderError> make_private_folder(const std::filesystem::path& path) {
    const auto parent = without_trailing_slash(path).parent_path();
    if (!parent.empty() && parent != path) {
        if (const std::error_code error = create_folders(parent)) {
            return std::unexpected(FolderError{Kind::CannotCreate, parent.native(), error});
        }
    }
    return ensure_private_folder(path);
}

mode_t keep_new_files_private() { return ::umask(077); }

std::error_code create_folders(const std::filesystem::path& path) {
    if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    struct stat info{};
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
