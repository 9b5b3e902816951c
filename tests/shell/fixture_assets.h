#pragma once
// The pages under tests/shell/fixtures/pages, embedded by halyx_embed_assets
// as the program embeds its front end.
#include <filesystem>

#include "shell/assets.h"

namespace shell_test {

const shell::AssetTable& fixture_assets();

// The folder the table was made from, to compare against.
inline std::filesystem::path fixture_folder() { return HALYX_SHELL_FIXTURES; }

}  // namespace shell_test
