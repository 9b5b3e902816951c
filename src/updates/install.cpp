#include "updates/install.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace updates {
namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

bool executable_is_replaceable(const std::filesystem::path& executable) {
    return ::access(executable.c_str(), W_OK) == 0 &&
           ::access(executable.parent_path().c_str(), W_OK) == 0;
}

std::expected<void, InstallProblem> install_package(std::span<const std::uint8_t> package,
                                                    const std::filesystem::path& executable) {
    if (!executable_is_replaceable(executable)) {
        return std::unexpected(InstallProblem::NotReplaceable);
    }
    const auto folder = executable.parent_path();
    const auto fresh = folder / ('.' + executable.filename().string() + ".update-" +
                                 std::to_string(randombytes_random()));
    Fd file(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (file.get() < 0) return std::unexpected(InstallProblem::WriteFailed);
    const bool written =
        write_all(file.get(), package) && ::fsync(file.get()) == 0 && ::close(file.release()) == 0;
    if (!written || ::rename(fresh.c_str(), executable.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return std::unexpected(InstallProblem::WriteFailed);
    }
    Fd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return {};
}

void restart_into(const std::filesystem::path& executable,
                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(executable.c_str(), argv.data());
}

}  // namespace updates
