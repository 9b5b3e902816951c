#pragma once
// How the agent last reached its server: the API client classifies its
// errors into it, the engine keeps it for the status.
#include <cstdint>

namespace domain {

enum class ConnectionState : std::uint8_t { Online = 0, Offline = 1, ServerUnavailable = 2 };

}  // namespace domain
