#pragma once
// "instance.lock" in the data folder: the lock that keeps a second agent off
// the same data while the first one runs. The lock is flock(2)'s, which
// belongs to the open file description: it lasts while the descriptor is
// open, ends with the process, and conflicts even with a second open of the
// same file inside this process.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/time.h"
#include "base/unique_fd.h"

namespace platform {

inline constexpr const char* kInstanceLockFileName = "instance.lock";

// The open, locked "instance.lock"; the lock is released when it goes.
class InstanceLockFile {
  public:
    explicit InstanceLockFile(base::UniqueFd fd) : fd_(std::move(fd)) {}
    InstanceLockFile(InstanceLockFile&&) noexcept = default;
    InstanceLockFile& operator=(InstanceLockFile&&) noexcept = default;

    [[nodiscard]] int native_handle() const { return fd_.get(); }

  private:
    base::UniqueFd fd_;
};

struct InstanceLockError {
    enum class Kind {
        HeldByOther,        // another open of the file holds the lock; error is empty
        FolderUnavailable,  // creating the data folder (with its parents) failed
        Unopened,           // opening or creating "instance.lock" failed
        Unavailable,        // locking failed for another reason than a holder
    };
    Kind kind;
    std::error_code error;  // the system's reason

    // "Unopened(Permission denied)", for logs.
    [[nodiscard]] std::string debug_text() const;
    bool operator==(const InstanceLockError&) const = default;
};

// One attempt: creates data_dir with its parents (mode 0700), opens
// data_dir/instance.lock for writing (created 0600 when missing, never
// truncated, closed on exec so that launched programs do not keep the lock)
// and locks it exclusively without waiting.
[[nodiscard]] std::expected<InstanceLockFile, InstanceLockError> try_lock_instance(
    const std::filesystem::path& data_dir);

// The waiting of the caller's retry loop: a lock held by another process is
// tried again every kInstanceLockRetryDelay until kInstanceLockPatience has
// passed since the first attempt.
inline constexpr std::chrono::milliseconds kInstanceLockRetryDelay{100};
inline constexpr std::chrono::seconds kInstanceLockPatience{10};

enum class LockDecision {
    Retry,  // wait kInstanceLockRetryDelay and try again
    Taken,  // another agent keeps the lock: this one gives way
    Fail,   // the error stands; the agent goes on without the lock
};

// What to do after a failed attempt, `elapsed` after the first one. Only a
// lock held by another process is retried, while fewer than 10 whole seconds
// have passed; a negative `elapsed` (a clock set back) counts as none.
[[nodiscard]] LockDecision after_failed_lock(InstanceLockError::Kind kind, base::Duration elapsed);

}  // namespace platform
