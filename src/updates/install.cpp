#include "updates/install.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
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

// ".<executable's name>.update-": the start of every new file's name.
std::string fresh_prefix(const std::filesystem::path& executable) {
    return '.' + executable.filename().string() + ".update-";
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

std::expected<void, InstallProblem> install_package(const SignedPackage& package,
                                                    const MinisignKey& key,
                                                    const std::filesystem::path& executable) {
    struct stat installed{};
    if (!executable_is_replaceable(executable) || ::stat(executable.c_str(), &installed) != 0) {
        return std::unexpected(InstallProblem::NotReplaceable);
    }
    // The held bytes have sat in memory since the download; what replaces the
    // executable must be what the release's key signed.
    if (!verify_minisign(package.bytes, package.signature, key, package.version)) {
        return std::unexpected(InstallProblem::SignatureRejected);
    }
    const auto folder = executable.parent_path();
    const auto fresh = folder / (fresh_prefix(executable) + std::to_string(randombytes_random()));
    Fd file(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (file.get() < 0) return std::unexpected(InstallProblem::WriteFailed);
    // A shared installation (0755) must stay runnable for the other users;
    // set-id bits are not carried over.
    const bool written = ::fchmod(file.get(), installed.st_mode & 0777) == 0 &&
                         write_all(file.get(), package.bytes) && ::fsync(file.get()) == 0 &&
                         ::close(file.release()) == 0;
    if (!written || ::rename(fresh.c_str(), executable.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return std::unexpected(InstallProblem::WriteFailed);
    }
    Fd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return {};
}

void remove_left_over_updates(const std::filesystem::path& executable) {
    // Where this user may not write, no installation of ours left anything
    // (and a package manager's folder is not worth reading at every start).
    if (::access(executable.parent_path().c_str(), W_OK) != 0) return;
    const std::string prefix = fresh_prefix(executable);
    std::error_code error;
    std::filesystem::directory_iterator entry(executable.parent_path(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        const std::string_view number = std::string_view(name).substr(prefix.size());
        if (!std::all_of(number.begin(), number.end(),
                         [](unsigned char c) { return std::isdigit(c) != 0; })) {
            continue;
        }
        // Never through a link, and never another user's file in a shared folder.
        struct stat found{};
        if (::lstat(entry->path().c_str(), &found) != 0 || !S_ISREG(found.st_mode) ||
            found.st_uid != ::geteuid()) {
            continue;
        }
        ::unlink(entry->path().c_str());
    }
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
