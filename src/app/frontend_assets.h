#pragma once
// The front end built from frontend/ and embedded in the agent.
#include "shell/assets.h"

namespace app {

[[nodiscard]] const shell::AssetTable& frontend_assets();

}  // namespace app
