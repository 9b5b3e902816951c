#include "app/login/login_item.h"

#include "app/commands/args.h"
#include "app/problems.h"
#include "base/joined_text.h"
#include "base/try.h"

namespace app {

namespace {

using platform::AutostartEntry;
using platform::AutostartScope;
using Entry = std::optional<AutostartEntry>;

LoginResult<Entry> read(AutostartScope scope, std::string_view name, const LoginSystem& system) {
    return platform::read_autostart_entry(scope, name, system.autostart);
}

bool switched_off(const Entry& entry) { return entry && entry->approved == false; }
bool has_command(const Entry& entry) { return entry && entry->command.has_value(); }

// The first phase of the upkeep; answers the failure code when it failed.
std::optional<std::string_view> rename_old_item(App& app, const LoginSystem& system) {
    constexpr std::string_view kFailed = "login_item_rename_failed";
    auto executable = system.executable();
    if (!executable) return kFailed;
    auto exists = login_item_exists(kOldLoginItemName, system);
    if (!exists) return kFailed;
    if (!*exists) return std::nullopt;
    auto was_on = login_item_enabled(kOldLoginItemName, system);
    if (!was_on) return kFailed;
    if (*was_on) {
        auto current = login_item_current(kLoginItemName, *executable, system);
        if (!current) return kFailed;
        if (!*current && !enable_login_item(kLoginItemName, *executable, system)) return kFailed;
    }
    if (!disable_login_item(kOldLoginItemName, system)) return kFailed;
    report_failure(app, *was_on ? "login_item_renamed" : "login_item_renamed_off");
    return std::nullopt;
}

// The second phase: registers the entry again when it points elsewhere, or
// when only its switch is left of it.
std::optional<std::string_view> refresh_item(App& app, const LoginSystem& system) {
    constexpr std::string_view kFailed = "login_item_refresh_failed";
    auto executable = system.executable();
    if (!executable) return kFailed;
    auto user = read(AutostartScope::User, kLoginItemName, system);
    if (!user) return kFailed;
    bool register_again = false;
    if (*user && (*user)->approved == true && !has_command(*user)) {
        auto machine = read(AutostartScope::Machine, kLoginItemName, system);
        if (!machine) return kFailed;
        register_again = !has_command(*machine);
    }
    if (!register_again) {
        auto on = login_item_enabled(kLoginItemName, system);
        if (!on) return kFailed;
        if (!*on) return std::nullopt;
        auto current = login_item_current(kLoginItemName, *executable, system);
        if (!current) return kFailed;
        if (*current) return std::nullopt;
    }
    if (!enable_login_item(kLoginItemName, *executable, system)) return kFailed;
    report_failure(app, "login_item_registered_again");
    return std::nullopt;
}

}  // namespace

std::string LoginItemError::user_text() const {
    return base::joined<domain::kProductName, " could not change Open at Login.">;
}

const LoginSystem& process_login_system() {
    static const LoginSystem system;
    return system;
}

LoginResult<bool> login_item_enabled(std::string_view name, const LoginSystem& system) {
    const Entry user = TRY(read(AutostartScope::User, name, system));
    if (switched_off(user)) return false;
    const Entry machine = TRY(read(AutostartScope::Machine, name, system));
    if (switched_off(machine)) return false;
    return has_command(user) || has_command(machine);
}

LoginResult<void> enable_login_item(std::string_view name, const std::filesystem::path& executable,
                                    const LoginSystem& system) {
    const auto command = TRY(platform::autostart_command(executable));
    return platform::write_user_autostart_entry(name, command, system.autostart);
}

LoginResult<void> disable_login_item(std::string_view name, const LoginSystem& system) {
    // Deleting the user's entry would bring a machine-wide one back into the
    // session, and the machine's folders are the administrator's.
    if (TRY(read(AutostartScope::Machine, name, system))) {
        return platform::hide_user_autostart_entry(name, system.autostart);
    }
    return platform::remove_user_autostart_entry(name, system.autostart);
}

LoginResult<bool> login_item_exists(std::string_view name, const LoginSystem& system) {
    const Entry user = TRY(read(AutostartScope::User, name, system));
    const Entry machine = TRY(read(AutostartScope::Machine, name, system));
    if (switched_off(user) && machine) return false;
    if (user && (user->approved || user->command)) return true;
    return has_command(machine);
}

LoginResult<bool> login_item_current(std::string_view name, const std::filesystem::path& executable,
                                     const LoginSystem& system) {
    const auto command = TRY(platform::autostart_command(executable));
    const Entry user = TRY(read(AutostartScope::User, name, system));
    // Byte for byte: a path that differs only in letter case is another file.
    return has_command(user) && *user->command == command;
}

CommandResult launch_at_login(App&, const shell::CommandCall&, const LoginSystem& system) {
    auto enabled = login_item_enabled(kLoginItemName, system);
    if (!enabled) return refuse(LoginItemError::change_failed(enabled.error()));
    return *enabled;
}

CommandResult set_launch_at_login(App&, const shell::CommandCall& call, const LoginSystem& system) {
    const bool enabled = TRY(read_bool_argument(call, "enabled"));
    LoginResult<void> changed;
    if (enabled) {
        auto executable = system.executable();
        changed = executable ? enable_login_item(kLoginItemName, *executable, system)
                             : LoginResult<void>(std::unexpected(executable.error()));
    } else {
        changed = disable_login_item(kLoginItemName, system);
    }
    if (!changed) return refuse(LoginItemError::change_failed(changed.error()));
    return nullptr;
}

void keep_login_item(App& app, const LoginSystem& system) {
    // Both phases always run; a failure ends only its own.
    if (auto failed = rename_old_item(app, system)) report_failure(app, *failed);
    if (auto failed = refresh_item(app, system)) report_failure(app, *failed);
}

}  // namespace app
