#pragma once
// Putting a verified package in place of the running executable and
// starting it. The bytes installed are exactly the bytes that were
// verified: nothing is downloaded again, and the signature is checked once
// more right before the executable is replaced.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updates/minisign.h"

namespace updates {

enum class InstallProblem {
    NotReplaceable,     // the executable or its folder is not ours to write
    SignatureRejected,  // the bytes no longer verify against their signature
    WriteFailed,        // creating, writing, syncing or renaming the new file failed
};

// A package with the signature and version it was verified with.
struct SignedPackage {
    std::span<const std::uint8_t> bytes;
    std::string_view signature;
    std::string_view version;
};

// The running executable (/proc/self/exe), or none.
[[nodiscard]] std::optional<std::filesystem::path> running_executable();

// Whether this user may replace the executable: its folder and the file are
// writable (a package-manager install under /usr is not).
[[nodiscard]] bool executable_is_replaceable(const std::filesystem::path& executable);

// Checks the package against its signature with `key`, then writes the
// bytes to a new file beside the executable (created exclusively, never
// through a link, with the executable's permission bits), syncs it, renames
// it over the executable and syncs the folder. On failure the executable is
// unchanged and the new file is removed.
[[nodiscard]] std::expected<void, InstallProblem> install_package(
    const SignedPackage& package, const MinisignKey& key, const std::filesystem::path& executable);

// Removes what an installation killed while writing left beside the
// executable: this user's regular files named ".<executable>.update-<digits>".
void remove_left_over_updates(const std::filesystem::path& executable);

// Replaces the process with the executable, passing the same arguments.
// Returns only when that fails.
void restart_into(const std::filesystem::path& executable,
                  const std::vector<std::string>& arguments);

}  // namespace updates
