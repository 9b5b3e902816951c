#include "engine/failure_log.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <utility>

#include "base/unique_fd.h"
#include "engine/engine.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

std::error_code last_errno() { return {errno, std::system_category()}; }

// Serialises the stat-rotate-write sequence of the whole process. Without
// it, two appends that both see a full log would both rename: the second
// rename moves the file the first has just started onto "agent.log.1",
// losing the older generation together with the first append's line.
std::mutex& event_log_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_errno());
        }
        // A regular file that accepts nothing would repeat forever.
        if (written == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

struct KindText {
    int error;
    std::string_view text;
};

// The kinds a file-system append can meet, with the short descriptions of
// the standard I/O error kinds.
constexpr std::array<KindText, 23> kKindTexts{{
    {ENOENT, "entity not found"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {EEXIST, "entity already exists"},
    {ENOTDIR, "not a directory"},
    {EISDIR, "is a directory"},
    {ENOTEMPTY, "directory not empty"},
    {EROFS, "read-only filesystem or storage medium"},
    {ELOOP, "filesystem loop or indirection limit (e.g. symlink loop)"},
    {ESTALE, "stale network file handle"},
    {EINVAL, "invalid input parameter"},
    {ENOSPC, "no storage space"},
    {EDQUOT, "filesystem quota exceeded"},
    {EFBIG, "file too large"},
    {EBUSY, "resource busy"},
    {ETXTBSY, "executable file busy"},
    {EXDEV, "cross-device link or rename"},
    {EMLINK, "too many links"},
    {ENAMETOOLONG, "invalid filename"},
    {EINTR, "operation interrupted"},
    {ENOMEM, "out of memory"},
    {EAGAIN, "operation would block"},
    {ETIMEDOUT, "timed out"},
}};

std::string event_log_problem(std::error_code error) {
    return fmt::format("event log failed: {}", io_error_description(error));
}

}  // namespace

std::expected<void, std::error_code> append_event_log(const fs::path& log_dir,
                                                      std::string_view text, base::DateTime at) {
    const std::lock_guard<std::mutex> serialised(event_log_mutex());

    std::error_code error;
    fs::create_directories(log_dir, error);
    if (error) return std::unexpected(error);

    const fs::path log = log_dir / "agent.log";
    struct stat metadata{};
    if (::stat(log.c_str(), &metadata) == 0) {
        if (static_cast<std::uintmax_t>(metadata.st_size) >= kEventLogRotationBytes) {
            fs::rename(log, log_dir / "agent.log.1", error);
            if (error) return std::unexpected(error);
        }
    } else if (errno != ENOENT) {
        return std::unexpected(last_errno());
    }

    const auto time = base::format_rfc3339(at);
    if (!time) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    // One buffer, so that the line normally leaves in a single write and
    // O_APPEND keeps it whole beside other writers of the file.
    const std::string line = fmt::format("{} {}\n", *time, text);

    const base::UniqueFd file(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (file.get() < 0) return std::unexpected(last_errno());
    return write_all(file.get(), line);
}

std::string io_error_description(std::error_code error) {
    if (error.category() != std::system_category() && error.category() != std::generic_category()) {
        return "other error";
    }
    for (const auto& [value, text] : kKindTexts) {
        if (value == error.value()) return std::string(text);
    }
    return "other error";
}

bool record_problem(Engine& engine, std::string text) {
    auto state = engine.state.lock();
    if (!state) return false;
    (*state)->last_problem = std::move(text);
    return true;
}

bool report_failure(const fs::path& log_dir, Engine& engine, std::string_view code,
                    base::DateTime now) {
    auto appended = append_event_log(log_dir, code, now);
    if (appended) return true;
    return record_problem(engine, event_log_problem(appended.error()));
}

bool log_activity_not_saved(const fs::path& log_dir, Engine& engine, base::DateTime now) {
    if (!engine.activity_unsaved.exchange(false)) return true;
    return report_failure(log_dir, engine, "activity_not_saved", now);
}

}  // namespace engine
