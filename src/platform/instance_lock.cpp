#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/folders.h"

namespace platform {
namespace {

std::string_view kind_name(InstanceLockError::Kind kind) {
    switch (kind) {
        case InstanceLockError::Kind::HeldByOther:
            return "HeldByOther";
        case InstanceLockError::Kind::FolderUnavailable:
            return "FolderUnavailable";
        case InstanceLockError::Kind::Unopened:
            return "Unopened";
        case InstanceLockError::Kind::Unavailable:
            return "Unavailable";
    }
    return "Unknown";
}

std::unexpected<InstanceLockError> failure(InstanceLockError::Kind kind, int error = 0) {
    return std::unexpected(InstanceLockError{
        kind, error == 0 ? std::error_code{} : std::error_code(error, std::system_category())});
}

}  // namespace

std::string InstanceLockError::debug_text() const {
    std::string text(kind_name(kind));
    if (error) text += '(' + error.message() + ')';
    return text;
}

std::expected<InstanceLockFile, InstanceLockError> try_lock_instance(
    const std::filesystem::path& data_dir) {
    if (auto error = create_folders(data_dir)) {
        return std::unexpected(
            InstanceLockError{InstanceLockError::Kind::FolderUnavailable, error});
    }
    // Opened for writing only because the lock needs an open file; nothing
    // is ever written, and an existing file keeps its content.
    const auto path = data_dir / kInstanceLockFileName;
    base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return failure(InstanceLockError::Kind::Unopened, errno);
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return InstanceLockFile(std::move(fd));
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EWOULDBLOCK) return failure(InstanceLockError::Kind::HeldByOther);
        return failure(InstanceLockError::Kind::Unavailable, error);
    }
}

LockDecision after_failed_lock(InstanceLockError::Kind kind, base::Duration elapsed) {
    if (kind != InstanceLockError::Kind::HeldByOther) return LockDecision::Fail;
    const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(elapsed);
    if (whole_seconds < kInstanceLockPatience) return LockDecision::Retry;
    return LockDecision::Taken;
}

}  // namespace platform
