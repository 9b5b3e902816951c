#pragma once
// The per-user folders of the agent, found the way the XDG Base Directory
// rules describe, and the checks that make a folder private to us.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The application identifier; it names the agent's folder inside each base
// folder.
inline constexpr std::string_view kAppIdentifier = "app.quenmarlo.agent";

// Reads one environment variable: its value, or none when it is not set.
// Passed in so that tests describe an environment without changing the
// process's own.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The environment of this process.
[[nodiscard]] Environment process_environment();

// $XDG_DATA_HOME/app.quenmarlo.agent, else $HOME/.local/share/app.quenmarlo.agent.
// An empty or relative value counts as not set, as the XDG rules ask. Fails
// with a text such as "neither XDG_DATA_HOME nor HOME is set to an absolute
// path". Nothing is created.
[[nodiscard]] std::expected<std::filesystem::path, std::string> data_dir(
    const Environment& env = process_environment());

// $XDG_STATE_HOME/app.quenmarlo.agent, else $HOME/.local/state/app.quenmarlo.agent;
// the same rules and failure as data_dir(). Nothing is created.
[[nodiscard]] std::expected<std::filesystem::path, std::string> log_dir(
    const Environment& env = process_environment());

// $XDG_RUNTIME_DIR when it is set to an absolute path (the session manager
// keeps it private). Otherwise a folder of our own, $TMPDIR (or /tmp)
// followed by "/quenmarlo-runtime-<uid>", made private with
// ensure_private_folder(); its refusal text is the failure.
[[nodiscard]] std::expected<std::filesystem::path, std::string> runtime_dir(
    const Environment& env = process_environment());

// Makes `path` a folder that only this user can enter: creates it with mode
// 0700 when it is missing (its parent must exist); an existing one must be a
// folder (not a symbolic link) owned by our effective uid, and its mode is
// tightened to 0700. Fails with a text naming the path and the reason, e.g.
// "/tmp/x is a symbolic link" or "/tmp/x belongs to uid 1001".
[[nodiscard]] std::expected<void, std::string> ensure_private_folder(
    const std::filesystem::path& path);

// Creates `path` and every missing parent with mode 0700 (the XDG rules' mode
// for folders an application creates); an existing folder is left as it is.
// Returns the system error of the first step that failed, or no error.
[[nodiscard]] std::error_code create_folders(const std::filesystem::path& path);

}  // namespace platform
