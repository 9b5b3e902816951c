#pragma once
// The per-user folders of the agent, found the way the XDG Base Directory
// rules describe, and the checks that make a folder private to us.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Why a folder cannot be found or made private.
struct FolderError {
    enum class Kind {
        NoBaseFolder,    // neither the XDG variable (`subject`) nor HOME is an absolute path
        CannotCreate,    // mkdir of `subject` failed with `system_error`
        SymbolicLink,    // `subject` is a symbolic link
        NotAFolder,      // `subject` is something else than a folder
        CannotOpen,      // opening `subject` failed with `system_error`
        CannotInspect,   // fstat of `subject` failed with `system_error`
        OtherOwner,      // `subject` belongs to the uid `owner`
        CannotRestrict,  // fchmod of `subject` failed with `system_error`
    };
    Kind kind;
    std::string subject;  // the folder's path; the variable's name for NoBaseFolder
    std::error_code system_error{};
    uid_t owner = 0;

    // For logs and start-up failures, e.g. "/tmp/x is a symbolic link",
    // "/tmp/x belongs to uid 1001", "cannot create /tmp/x: Permission denied"
    // or "neither XDG_DATA_HOME nor HOME is set to an absolute path".
    [[nodiscard]] std::string user_text() const;
};

// Reads one environment variable: its value, or none when it is not set.
// Passed in so that tests describe an environment without changing the
// process's own.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The environment of this process.
[[nodiscard]] Environment process_environment();

// The value of the variable `name` when it is an absolute path. An empty or
// relative value counts as not set, as the XDG rules ask.
[[nodiscard]] std::optional<std::filesystem::path> absolute_value(const Environment& env,
                                                                  const char* name);

// $XDG_DATA_HOME/app.quenmarlo.agent, else $HOME/.local/share/app.quenmarlo.agent.
// An empty or relative value counts as not set, as the XDG rules ask. Fails
// with a text such as "neither XDG_DATA_HOME nor HOME is set to an absolute
// path". Nothing is created.
[[nodiscard]] std::expected<std::filesystem::path, FolderError> data_dir(
    const Environment& env = process_environment());

// $XDG_STATE_HOME/app.quenmarlo.agent, else $HOME/.local/state/app.quenmarlo.agent;
// the same rules and failure as data_dir(). Nothing is created.
[[nodiscard]] std::expected<std::filesystem::path, FolderError> log_dir(
    const Environment& env = process_environment());

// $XDG_RUNTIME_DIR when it is set to an absolute path (the session manager
// keeps it private). Otherwise a folder of our own, $TMPDIR (or /tmp)
// followed by "/quenmarlo-runtime-<uid>", made private with
// ensure_private_folder(); its refusal is the failure.
[[nodiscard]] std::expected<std::filesystem::path, FolderError> runtime_dir(
    const Environment& env = process_environment());

// Makes `path` a folder that only this user can enter: creates it with mode
// 0700 when it is missing (its parent must exist); an existing one must be a
// folder (not a symbolic link) owned by our effective uid, and its mode is
// tightened to 0700. Fails with the path and the reason, e.g. "/tmp/x is a
// symbolic link" or "/tmp/x belongs to uid 1001"; a refused folder is left
// exactly as it was.
[[nodiscard]] std::expected<void, FolderError> ensure_private_folder(
    const std::filesystem::path& path);

// The data and log folders: whoever made them first (the web engine, an
// earlier version, the member), they end up 0700. Creates the missing
// parents with create_folders(), then makes `path` itself private with
// ensure_private_folder(), so a symbolic link or another user's folder in
// its place is refused and never changed. Fails with CannotCreate for a
// parent that cannot be made, or ensure_private_folder()'s reasons.
[[nodiscard]] std::expected<void, FolderError> make_private_folder(
    const std::filesystem::path& path);

// Sets the process's file mode creation mask to 077, so that every file and
// folder this process creates from now on, by any library (SQLite's
// database and its -wal and -shm files, the event log, the web engine's
// caches), is readable by this user alone: files come out 0600, folders
// 0700. Call once, at start-up, before anything is written. Answers the
// mask that was in force before.
mode_t keep_new_files_private();

// Creates `path` and every missing parent with mode 0700 (the XDG rules' mode
// for folders an application creates); an existing folder is left as it is.
// Returns the system error of the first step that failed, or no error.
[[nodiscard]] std::error_code create_folders(const std::filesystem::path& path);

}  // namespace platform
