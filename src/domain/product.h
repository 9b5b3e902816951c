#pragma once
// The agent's version and the names it gives itself on the wire, in one
// place: a release changes the three lines here, which the checks below
// hold to one version.
#include <string_view>

namespace domain {

inline constexpr std::string_view kVersion = "0.6.8";

// To its organization's server the agent speaks as the service's own agent;
// to the desk and the update host as this product.
inline constexpr char kAgentUserAgent[] = "Quenmarlo/0.6.8";
inline constexpr char kProductUserAgent[] = "VostrelHalyx/0.6.8";

static_assert(std::string_view(kAgentUserAgent).ends_with(kVersion));
static_assert(std::string_view(kProductUserAgent).ends_with(kVersion));

}  // namespace domain
