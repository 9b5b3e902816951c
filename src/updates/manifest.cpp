#include "updates/manifest.h"

#include "base/strict_json.h"

namespace updates {

std::optional<Manifest> decode_manifest(std::string_view text) {
    const auto document = base::parse_strict(text);
    if (!document || !document->is_object()) return std::nullopt;
    auto version = base::get_string(*document, "version");
    auto address = base::get_string(*document, "url");
    auto signature = base::get_string(*document, "signature");
    auto size = base::get_u64(*document, "size");
    if (!version || !address || !signature || !size) return std::nullopt;
    return Manifest{std::move(*version), std::move(*address), std::move(*signature), *size};
}

std::optional<url::Url> update_manifest_url(std::string_view server) {
    while (server.ends_with('/')) server.remove_suffix(1);
    auto parsed = url::parse(std::string(server) + "/downloads/latest.json");
    if (!parsed || parsed->scheme != "https") return std::nullopt;
    return std::move(*parsed);
}

bool same_update_endpoint(std::string_view server, std::string_view address) {
    constexpr std::string_view kDownloads = "/downloads/";
    const auto manifest = update_manifest_url(server);
    const auto download = url::parse(address);
    if (!manifest || !download) return false;
    // Credentials in the address would be sent to the server by the download.
    return download->username.empty() && download->password.empty() && download->origin() &&
           download->origin() == manifest->origin() && download->path.size() >= kDownloads.size() &&
           download->path.starts_with(kDownloads) && !download->query && !download->fragment;
}

}  // namespace updates
