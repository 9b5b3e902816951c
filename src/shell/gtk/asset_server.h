#pragma once
// What the `halyx` scheme answers: the embedded front end, by path.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.h"

namespace shell::gtk {

inline constexpr char kScheme[] = "halyx";
inline constexpr char kHost[] = "localhost";

struct AssetResponse {
    int status = 200;
    std::string mime_type;
    std::vector<std::uint8_t> body;
};

// The answer to a request for the decoded `path` of a halyx://localhost URL:
// the decompressed asset with its MIME type; "/" serves "/index.html". A path
// that holds ".." anywhere, one that is not in the table (or a missing
// table) answer 404, and an asset whose stored bytes are damaged answers 500.
[[nodiscard]] AssetResponse answer_asset_request(const AssetTable* table, std::string_view path);

}  // namespace shell::gtk
