#pragma once
// The agent's version, its names, and the names it gives itself on the
// wire, in one place: a release changes the three version lines here, which
// the checks below hold to one version.
#include <string_view>

namespace domain {

// The name the member reads: windows' titles, the texts that name the
// product, the names of its entries (autostart, link handler, keyring).
inline constexpr char kProductName[] = "Vostrel Halyx";
// The id that names the agent's folders, its desktop entry, its icon, its
// keyring entries and its single-instance socket.
inline constexpr char kAppId[] = "app.quenmarlo.agent";

inline constexpr std::string_view kVersion = "0.6.8";

// To its organization's server the agent speaks as the service's own agent;
// to the desk and the update host as this product.
inline constexpr char kAgentUserAgent[] = "Quenmarlo/0.6.8";
inline constexpr char kProductUserAgent[] = "VostrelHalyx/0.6.8";

static_assert(std::string_view(kAgentUserAgent).ends_with(kVersion));
static_assert(std::string_view(kProductUserAgent).ends_with(kVersion));

}  // namespace domain
