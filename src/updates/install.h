#pragma once
// Putting a verified package in place of the running executable and
// starting it. The bytes installed are exactly the bytes that were
// verified: nothing is downloaded again.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace updates {

enum class InstallProblem {
    NotReplaceable,  // the executable or its folder is not ours to write
    WriteFailed,     // creating, writing, syncing or renaming the new file failed
};

// The running executable (/proc/self/exe), or none.
[[nodiscard]] std::optional<std::filesystem::path> running_executable();

// Whether this user may replace the executable: its folder and the file are
// writable (a package-manager install under /usr is not).
[[nodiscard]] bool executable_is_replaceable(const std::filesystem::path& executable);

// Writes the bytes to a new file beside the executable (created
// exclusively, never through a link), syncs it, renames it over the
// executable and syncs the folder. On failure the executable is unchanged
// and the new file is removed.
[[nodiscard]] std::expected<void, InstallProblem> install_package(
    std::span<const std::uint8_t> package, const std::filesystem::path& executable);

// Replaces the process with the executable, passing the same arguments.
// Returns only when that fails.
void restart_into(const std::filesystem::path& executable,
                  const std::vector<std::string>& arguments);

}  // namespace updates
