#include "shell/assets.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture_assets.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return std::string("'sha256-") + b64 + "'";
}

std::map<std::string, fs::path> fixture_files() {
    std::map<std::string, fs::path> files;
    const auto root = shell_test::fixture_folder();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files['/' + entry.path().lexically_relative(root).generic_string()] = entry.path();
        }
    }
    return files;
}

const shell::Asset& fixture(std::string_view path) {
    const auto* asset = shell_test::fixture_assets().find(path);
    if (asset == nullptr) throw std::logic_error("no fixture " + std::string(path));
    return *asset;
}

TEST(EmbeddedAssets, HoldEveryFileOfTheFolderUnderItsPathWithItsBytes) {
    const auto files = fixture_files();
    const auto& table = shell_test::fixture_assets();
    ASSERT_EQ(table.assets.size(), files.size());
    for (const auto& [path, file] : files) {
        SCOPED_TRACE(path);
        const auto* asset = table.find(path);
        ASSERT_NE(asset, nullptr);
        const auto bytes = shell::decompress(*asset);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, read_bytes(file));
        EXPECT_EQ(asset->size, bytes->size());
    }
}

TEST(EmbeddedAssets, StoreTextCompressed) {
    // The test page is text that Brotli at its best quality must shrink.
    const auto& page = fixture("/index.html");
    EXPECT_LT(page.brotli.size(), page.size);
}

TEST(EmbeddedAssets, CarryTheMimeTypeOfTheirExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/index.html", "text/html"},
        {"/bridge.js", "text/javascript"},
        {"/styles/page.css", "text/css"},
        {"/data.json", "application/json"},
        {"/fonts/placeholder.woff2", "font/woff2"},
        {"/code/empty.wasm", "application/wasm"},
        {"/images/dot.png", "image/png"},
        {"/images/mark.svg", "image/svg+xml"},
        {"/empty.txt", "text/plain"},
    };
    for (const auto& [path, mime_type] : cases) {
        EXPECT_EQ(fixture(path).mime_type, mime_type) << path;
    }
}

TEST(EmbeddedAssets, ListTheSha256OfEveryScriptAsACspSource) {
    std::set<std::string> expected;
    for (const auto& [path, file] : fixture_files()) {
        if (path.ends_with(".js")) expected.insert(sha256_source(read_bytes(file)));
    }
    const auto& hashes = shell_test::fixture_assets().script_hashes;
    const std::set<std::string> actual(hashes.begin(), hashes.end());
    EXPECT_EQ(actual.size(), hashes.size()) << "a hash is listed twice";
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(expected.size(), 2U);
}

TEST(AssetTableFind, MatchesOnlyTheExactPath) {
    const auto& table = shell_test::fixture_assets();
    EXPECT_EQ(table.find("/styles/page.css"), &fixture("/styles/page.css"));
    for (const std::string_view path : {"styles/page.css", "/styles/page.cs", "/styles/page.css/",
                                        "/Styles/page.css", "/styles", "", "/"}) {
        EXPECT_EQ(table.find(path), nullptr) << path;
    }
}

TEST(AssetDecompress, GivesAnEmptyFileBackEmpty) {
    const auto bytes = shell::decompress(fixture("/empty.txt"));
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->empty());
}

TEST(AssetDecompress, RefusesDamagedOrMisrecordedData) {
    const auto& page = fixture("/index.html");
    const std::vector<std::uint8_t> good(page.brotli.begin(), page.brotli.end());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> brotli;
        std::size_t size;
    };
    auto truncated = good;
    truncated.resize(good.size() / 2);
    auto with_tail = good;
    with_tail.push_back(0);
    const std::vector<Case> cases = {
        {"truncated", truncated, page.size},
        {"bytes after the end of the stream", with_tail, page.size},
        {"recorded size too large", good, page.size + 1},
        {"recorded size too small", good, page.size - 1},
        {"no data at all", {}, page.size},
    };
    for (const auto& c : cases) {
        const shell::Asset asset{page.path, page.mime_type, c.brotli, c.size};
        EXPECT_FALSE(shell::decompress(asset)) << c.name;
    }
}

}  // namespace
