#pragma once
// Writing a file so that a reader never sees half of it, and naming a file
// for the member.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace app {

// The step of write_file_replacing that failed and the system's reason.
struct FileWriteError {
    enum class Step { Create, Write, Fsync, Close, Rename };
    Step step = Step::Write;
    // None when a write took no bytes without reporting an error.
    std::error_code system_error{};

    // "create: Permission denied", "write: no bytes taken", for a log.
    [[nodiscard]] std::string user_text() const;
};

// The temporary file beside `path` that write_file_replacing writes first:
// "." + the file's name + ".tmp" in the same folder.
[[nodiscard]] std::filesystem::path temporary_path_for(const std::filesystem::path& path);

// Writes `text` as the file at `path`. The temporary file is created
// exclusively (never through a link, readable by the member only), written
// in full, flushed to the disk and renamed over the path; a leftover
// temporary file of an earlier run is removed first. On any failure the
// temporary file is removed and the file at `path` is as it was.
[[nodiscard]] std::expected<void, FileWriteError> write_file_replacing(
    const std::filesystem::path& path, std::string_view text);

// The path's last component, with what is not valid UTF-8 replaced; the
// whole path when it has no last component.
[[nodiscard]] std::string display_file_name(const std::filesystem::path& path);

}  // namespace app
