#include "shell/gtk/asset_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "fixture_assets.h"

namespace {

using shell::gtk::answer_asset_request;

std::vector<std::uint8_t> fixture_bytes(const char* relative) {
    std::ifstream in(shell_test::fixture_folder() / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetRequest, ServesTheDecompressedAssetWithItsType) {
    const auto& table = shell_test::fixture_assets();
    struct Case {
        const char* path;
        const char* file;
        const char* mime_type;
    };
    for (const auto& c : {Case{"/index.html", "index.html", "text/html"},
                          Case{"/", "index.html", "text/html"}, Case{"", "index.html", "text/html"},
                          Case{"/styles/page.css", "styles/page.css", "text/css"},
                          Case{"/images/dot.png", "images/dot.png", "image/png"}}) {
        const auto response = answer_asset_request(&table, c.path);
        EXPECT_EQ(response.status, 200) << c.path;
        EXPECT_EQ(response.mime_type, c.mime_type) << c.path;
        EXPECT_EQ(response.body, fixture_bytes(c.file)) << c.path;
    }
}

TEST(AssetRequest, AnswersNotFoundForUnknownPathsAndAnyDotDot) {
    const auto& table = shell_test::fixture_assets();
    for (const char* path : {"/missing.txt", "index.html", "/styles/", "/../index.html",
                             "/styles/../index.html", "/styles/..", "/..", "/a..b/index.html"}) {
        const auto response = answer_asset_request(&table, path);
        EXPECT_EQ(response.status, 404) << path;
        EXPECT_EQ(response.mime_type, "text/plain") << path;
    }
    EXPECT_EQ(answer_asset_request(nullptr, "/index.html").status, 404);
}

TEST(AssetRequest, AnswersServerErrorForDamagedStoredBytes) {
    const std::uint8_t damaged[] = {1, 2, 3};
    const shell::Asset assets[] = {{"/index.html", "text/html", damaged, 40}};
    const shell::AssetTable table{assets, {}};
    EXPECT_EQ(answer_asset_request(&table, "/index.html").status, 500);
}

}  // namespace
