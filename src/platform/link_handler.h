#pragma once
// The desktop's handler of the agent's own link scheme: the agent's desktop
// entry in the user's applications folder, which names the running
// executable as the program for quenmarlo: links, and the user's choice of
// default handler in mimeapps.list, which is where xdg-open, GIO and the
// browsers look for the program to hand such a link to.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/joined_text.h"
#include "domain/product.h"
#include "platform/autostart.h"
#include "platform/folders.h"

namespace platform {

// The desktop file identifier of the agent: its entry's file name in every
// applications folder, the user's and the one a package installs into.
inline constexpr std::string_view kDesktopEntryId = base::joined<domain::kAppId, ".desktop">;
// The media type that stands for links of the scheme.
inline constexpr std::string_view kLinkSchemeType = "x-scheme-handler/quenmarlo";

// $XDG_DATA_HOME/applications/app.quenmarlo.agent.desktop, else the same
// under $HOME/.local/share. Fails with NoDataFolder.
[[nodiscard]] std::expected<std::filesystem::path, AutostartError> user_desktop_entry_file(
    const Environment& env);

// $XDG_CONFIG_HOME/mimeapps.list, else $HOME/.config/mimeapps.list. Fails
// with NoConfigFolder.
[[nodiscard]] std::expected<std::filesystem::path, AutostartError> user_mimeapps_file(
    const Environment& env);

// The whole text of the agent's desktop entry for `executable`: the program
// that takes one link ("%u"), the scheme's media type and the agent's icon.
// Fails when the path is not valid UTF-8 or holds a NUL character.
[[nodiscard]] std::expected<std::string, AutostartError> desktop_entry_text(
    const std::filesystem::path& executable);

// Writes the user's desktop entry for `executable` unless it already holds
// exactly that text; creates the folders when missing and replaces the file
// in one step. Answers whether it wrote. Fails with the file and the reason.
[[nodiscard]] std::expected<bool, AutostartError> keep_desktop_entry(
    const std::filesystem::path& executable, const Environment& env);

// Makes the agent's entry the default handler of the scheme in the user's
// mimeapps.list, unless that list already names a handler for it (the agent
// or another program the user chose); the rest of the file is kept. Answers
// whether it wrote. Fails when the list cannot be read (a file that is no key
// file is left as it is) or written.
[[nodiscard]] std::expected<bool, AutostartError> claim_link_scheme(const Environment& env);

}  // namespace platform
