#pragma once
// Open at login: the agent's autostart entry, the two commands that read and
// switch it, and the upkeep at every start that moves an entry of the maker's
// name over to the product name and registers a stale entry again.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "app/state.h"
#include "platform/autostart.h"
#include "shell/shell.h"

namespace app {

// The entry names. Each becomes a desktop entry file name through
// platform::autostart_file_name(): "vostrel-halyx.desktop" and
// "quenmarlo.desktop".
inline constexpr std::string_view kLoginItemName = "Vostrel Halyx";
inline constexpr std::string_view kOldLoginItemName = "Quenmarlo";

class LoginItemError {
  public:
    struct ChangeFailed {
        platform::AutostartError reason;
    };
    struct MachineEntryKept {};

    static LoginItemError change_failed(platform::AutostartError reason) {
        return LoginItemError(ChangeFailed{std::move(reason)});
    }
    static LoginItemError machine_entry_kept() { return LoginItemError(MachineEntryKept{}); }

    [[nodiscard]] const std::variant<ChangeFailed, MachineEntryKept>& kind() const { return kind_; }
    // The text the member sees.
    [[nodiscard]] std::string user_text() const;

  private:
    explicit LoginItemError(std::variant<ChangeFailed, MachineEntryKept> kind)
        : kind_(std::move(kind)) {}
    std::variant<ChangeFailed, MachineEntryKept> kind_;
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

// Writes the user's entry for `executable`, switched on, then deletes any
// machine-wide entry; answers true when a machine-wide entry had to be kept.
// Fails also when the path is not valid UTF-8.
[[nodiscard]] LoginResult<bool> enable_login_item(std::string_view name,
                                                  const std::filesystem::path& executable,
                                                  const LoginSystem& system);

// Deletes the user's entry, then any machine-wide one; answers true when a
// machine-wide entry had to be kept.
[[nodiscard]] LoginResult<bool> disable_login_item(std::string_view name,
                                                   const LoginSystem& system);

// Deletes the machine-wide entry; true when the user may not, so it stays.
[[nodiscard]] LoginResult<bool> remove_machine_login_item(std::string_view name,
                                                          const LoginSystem& system);

// Whether any trace of the entry exists: a user's entry with a command or a
// switch (X-GNOME-Autostart-enabled or Hidden), or a machine-wide entry with
// a command.
[[nodiscard]] LoginResult<bool> login_item_exists(std::string_view name, const LoginSystem& system);

// Whether the user's entry starts exactly `executable` and no machine-wide
// entry exists. Fails also when the path is not valid UTF-8.
[[nodiscard]] LoginResult<bool> login_item_current(std::string_view name,
                                                   const std::filesystem::path& executable,
                                                   const LoginSystem& system);

// The bodies of the commands `launch_at_login` (answers a boolean) and
// `set_launch_at_login` (argument `enabled`; answers null). Both answer a
// failure with LoginItemError's text and send no event.
void launch_at_login(App& app, shell::CommandCall& call, const LoginSystem& system);
void set_launch_at_login(App& app, shell::CommandCall& call, const LoginSystem& system);

// The start-up upkeep: moves an entry named "Quenmarlo" over to "Vostrel
// Halyx", then registers the current entry again when it has gone stale.
// Failures are logged with their codes and never stop start-up. AppState
// must be under management.
void keep_login_item(App& app, const LoginSystem& system = process_login_system());

}  // namespace app
