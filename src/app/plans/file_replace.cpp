#include "app/plans/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf8.h"

namespace app {

namespace {

std::unexpected<FileWriteError> failed(FileWriteError::Step step) {
    return std::unexpected(FileWriteError{step, std::error_code(errno, std::generic_category())});
}

std::string_view step_name(FileWriteError::Step step) {
    using Step = FileWriteError::Step;
    switch (step) {
        case Step::Create:
            return "create";
        case Step::Write:
            return "write";
        case Step::Fsync:
            return "fsync";
        case Step::Close:
            return "close";
        case Step::Rename:
            return "rename";
    }
    return "write";
}

int create_exclusively(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::expected<void, FileWriteError> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return failed(FileWriteError::Step::Write);
        if (written == 0) return std::unexpected(FileWriteError{FileWriteError::Step::Write});
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Makes the rename itself durable; a folder that refuses to be opened or
// flushed changes nothing about the file, which is in place already.
void flush_folder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string FileWriteError::user_text() const {
    const std::string step_text(step_name(step));
    if (!system_error) return step_text + ": no bytes taken";
    return step_text + ": " + system_error.message();
}

std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
    return path.parent_path() / ('.' + path.filename().string() + ".tmp");
}

std::expected<void, FileWriteError> write_file_replacing(const std::filesystem::path& path,
                                                         std::string_view text) {
    const std::filesystem::path temporary = temporary_path_for(path);
    int fd = create_exclusively(temporary);
    if (fd < 0 && errno == EEXIST) {
        // Left by an export that did not finish. Unlinking removes a link
        // itself, never what it points at; should something put a file there
        // again at once, the second exclusive create refuses it.
        ::unlink(temporary.c_str());
        fd = create_exclusively(temporary);
    }
    if (fd < 0) return failed(FileWriteError::Step::Create);

    auto written = write_all(fd, text);
    if (written && ::fsync(fd) != 0) written = failed(FileWriteError::Step::Fsync);
    if (::close(fd) != 0 && written) written = failed(FileWriteError::Step::Close);
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = failed(FileWriteError::Step::Rename);
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    flush_folder(path.parent_path());
    return {};
}

std::string display_file_name(const std::filesystem::path& path) {
    const auto name = path.filename();
    return base::to_valid_utf8(name.empty() ? path.native() : name.native());
}

}  // namespace app
