#pragma once
// The server pages the owner window may read through the agent, and the
// address a read goes to.
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace desk {

// Whether the path (its part before the first "?") is one of the allowed
// pages, compared byte for byte; nothing is decoded. The query behind it
// may hold no control character, blank or "#", so that it cannot end the
// request line or the URL early.
[[nodiscard]] bool check_desk_path(std::string_view path);

// The address of an allowed path on the desk's server, built and then read
// back by the URL parser: none unless the result names exactly the server's
// origin, that path and that query.
[[nodiscard]] std::optional<std::string> desk_url(const url::Url& server, std::string_view path);

}  // namespace desk
