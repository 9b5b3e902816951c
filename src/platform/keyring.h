#pragma once
// Passwords in the Secret Service keyring (GNOME Keyring, KWallet's Secret
// Service, KeePassXC…), looked up by service and user name. There is no
// fallback to a file: when no keyring answers, the caller is told so.
//
// Every call is a D-Bus conversation, and one that meets a locked collection
// waits while the desktop asks the member to unlock it, for as long as the
// member leaves the prompt open. The calls run one after another on a
// thread of their own, so that a write always follows what was asked
// before it. A read waits at most `limit` for its answer: after that its
// caller is told NoAnswer and goes on; a read the keyring was already
// working on finishes on that thread (the secret wiped), one not yet begun
// is not made at all. A write waits for the keyring as long as it takes:
// the member who enrolls or signs in is there to answer the prompt, and a
// token kept after its caller gave up would be one nobody uses or removes.
#include <chrono>
#include <expected>
#include <string_view>

#include "base/secret_buffer.h"

namespace platform {

enum class KeyringError {
    Unavailable,  // no Secret Service on the session bus, or it failed
    Locked,       // the entry's collection stays locked: the member dismissed the
                  // unlock prompt, or no prompt could be shown
    NotFound,     // no entry for that service and user
    NotText,      // the entry holds bytes that are not UTF-8 text
    NoAnswer,     // the keyring did not answer a read within its limit: an
                  // unlock prompt still open, or a service that hangs
};

// How long a read waits for the keyring by default: the time D-Bus itself
// gives any reply, and long enough to type a keyring password into a prompt.
inline constexpr std::chrono::milliseconds kKeyringAnswerLimit{25'000};

// Creates or replaces the entry's password; `label` is what keyring
// managers show.
[[nodiscard]] std::expected<void, KeyringError> store_password(std::string_view service,
                                                               std::string_view user,
                                                               std::string_view label,
                                                               const base::SecretBuffer& password);

// The entry's password. A locked collection is unlocked through the Secret
// Service first, which asks the member (the desktop shows its prompt; the
// call waits for the answer, within the limit). Locked when it stays locked,
// and also when nothing is found while the default collection stays locked,
// since a locked keyring is no proof that the entry is missing.
[[nodiscard]] std::expected<base::SecretBuffer, KeyringError> read_password(
    std::string_view service, std::string_view user,
    std::chrono::milliseconds limit = kKeyringAnswerLimit);

// Removes every entry of that service and user, unlocking their collection
// as read_password() does, without its limit. An entry that does not exist
// is NotFound; one that stays locked is Locked, and so is none found while
// the default collection stays locked.
[[nodiscard]] std::expected<void, KeyringError> delete_password(std::string_view service,
                                                                std::string_view user);

}  // namespace platform
