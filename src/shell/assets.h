#pragma once
// The embedded front end: every file of the front-end build, Brotli-compressed,
// looked up by exact path; generated at build time from frontend/dist.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Asset {
    std::string_view path;                 // "/index.html", "/assets/index-….js"
    std::string_view mime_type;            // "text/html", "text/javascript", …
    std::span<const std::uint8_t> brotli;  // the stored, compressed bytes
    std::size_t size = 0;                  // the size once decompressed
};

struct AssetTable {
    std::span<const Asset> assets;
    // "'sha256-…'" of a script of the build, added to script-src of every page.
    std::vector<std::string_view> script_hashes;

    [[nodiscard]] const Asset* find(std::string_view path) const;
};

// The decompressed bytes of an asset; none when they are not valid Brotli
// data or do not have the recorded size.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decompress(const Asset& asset);

}  // namespace shell
