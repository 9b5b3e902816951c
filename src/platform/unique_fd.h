#pragma once
// The descriptor owner is shared with the rest of the agent.
#include "base/unique_fd.h"

namespace platform {

using base::UniqueFd;

}  // namespace platform
