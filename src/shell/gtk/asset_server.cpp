#include "shell/gtk/asset_server.h"

namespace shell::gtk {
namespace {

AssetResponse text_response(int status, std::string_view text) {
    return AssetResponse{status, "text/plain", {text.begin(), text.end()}};
}

}  // namespace

AssetResponse answer_asset_request(const AssetTable* table, std::string_view path) {
    if (path.empty() || path == "/") path = "/index.html";
    // WebKit resolves dot segments before it asks, so ".." here means an
    // encoded or otherwise unusual request: nothing the app itself makes.
    if (table == nullptr || !path.starts_with('/') || path.find("..") != std::string_view::npos) {
        return text_response(404, "Not found");
    }
    const auto* asset = table->find(path);
    if (asset == nullptr) return text_response(404, "Not found");
    auto bytes = decompress(*asset);
    if (!bytes) return text_response(500, "Damaged asset");
    return AssetResponse{200, std::string(asset->mime_type), std::move(*bytes)};
}

}  // namespace shell::gtk
