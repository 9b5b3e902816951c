#pragma once
// Open at login: the agent's autostart entry, the two commands that read and
// switch it, and the upkeep at every start that moves an entry of the maker's
// name over to the product name and registers a stale entry again.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/commands/command_support.h"
#include "app/state.h"
#include "domain/product.h"
#include "platform/autostart.h"
#include "shell/shell.h"

namespace app {

// The entry names. Each becomes a desktop entry file name through
// platform::autostart_file_name(): "vostrel-halyx.desktop" and
// "quenmarlo.desktop".
inline constexpr std::string_view kLoginItemName = domain::kProductName;
inline constexpr std::string_view kOldLoginItemName = "Quenmarlo";

// The error of the two commands: an entry could not be read or written.
class LoginItemError {
  public:
    static LoginItemError change_failed(platform::AutostartError reason) {
        return LoginItemError(std::move(reason));
    }

    [[nodiscard]] const platform::AutostartError& reason() const { return reason_; }
    // The text the member sees.
    [[nodiscard]] std::string user_text() const;

  private:
    explicit LoginItemError(platform::AutostartError reason) : reason_(std::move(reason)) {}
    platform::AutostartError reason_;
};

// What the entries are made of: the autostart folders and the running
// executable. The product reads the process's own; tests describe both.
struct LoginSystem {
    platform::AutostartSystem autostart;
    std::function<std::expected<std::filesystem::path, platform::AutostartError>()> executable =
        platform::running_executable;
};

// The system of this process.
[[nodiscard]] const LoginSystem& process_login_system();

// Each operation fails with the autostart entry's error: which file, and why.
template <class T>
using LoginResult = std::expected<T, platform::AutostartError>;

// Whether the session starts the entry `name` at login: an entry exists in
// the user's or a machine-wide folder and neither of them is switched off.
[[nodiscard]] LoginResult<bool> login_item_enabled(std::string_view name,
                                                   const LoginSystem& system);

// Writes the user's entry for `executable`, switched on. A machine-wide entry
// of the name stays as it is: the user's entry takes its place in the user's
// session. Fails also when the path is not valid UTF-8.
[[nodiscard]] LoginResult<void> enable_login_item(std::string_view name,
                                                  const std::filesystem::path& executable,
                                                  const LoginSystem& system);

// Switches the entry off for the user: where a machine-wide entry of the name
// exists, the user's entry is written hidden, which keeps the session from
// starting the machine-wide one; otherwise the user's entry is deleted. No
// file of a machine-wide folder is ever changed.
[[nodiscard]] LoginResult<void> disable_login_item(std::string_view name,
                                                   const LoginSystem& system);

// Whether any trace of the entry is left to move or clean up: a user's entry
// with a command or a switch (X-GNOME-Autostart-enabled or Hidden), or a
// machine-wide entry with a command. A user's entry switched off over a
// machine-wide one is no such trace: it is what switching off leaves.
[[nodiscard]] LoginResult<bool> login_item_exists(std::string_view name, const LoginSystem& system);

// Whether the user's entry starts exactly `executable`; a machine-wide entry
// does not matter, since the user's entry takes its place. Fails also when
// the path is not valid UTF-8.
[[nodiscard]] LoginResult<bool> login_item_current(std::string_view name,
                                                   const std::filesystem::path& executable,
                                                   const LoginSystem& system);

// The bodies of the commands `launch_at_login` (answers a boolean) and
// `set_launch_at_login` (argument `enabled`; answers null). Both fail with
// LoginItemError's text and send no event.
[[nodiscard]] CommandResult launch_at_login(App& app, const shell::CommandCall& call,
                                            const LoginSystem& system);
[[nodiscard]] CommandResult set_launch_at_login(App& app, const shell::CommandCall& call,
                                                const LoginSystem& system);

// The start-up upkeep: moves an entry named "Quenmarlo" over to "Vostrel
// Halyx", then registers the current entry again when it has gone stale.
// Failures are logged with their codes and never stop start-up. AppState
// must be under management.
void keep_login_item(App& app, const LoginSystem& system = process_login_system());

}  // namespace app
