// The release manifest, where a package may come from, and fetching both
// from the fake HTTPS server.
#include "updates/manifest.h"

#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "updates/fetch.h"

namespace {

TEST(ManifestUrl, IsTheServerOriginWithTheManifestPath) {
    EXPECT_EQ(updates::update_manifest_url("https://team.example")->href(),
              "https://team.example/downloads/latest.json");
    EXPECT_EQ(updates::update_manifest_url("https://team.example///")->href(),
              "https://team.example/downloads/latest.json");
    EXPECT_EQ(updates::update_manifest_url("https://team.example:8443/")->href(),
              "https://team.example:8443/downloads/latest.json");
    EXPECT_EQ(updates::update_manifest_url("http://team.example"), std::nullopt);
    EXPECT_EQ(updates::update_manifest_url("team.example"), std::nullopt);
}

TEST(UpdateEndpoint, TakesOnlyPackagesUnderDownloadsOnTheSameOrigin) {
    const std::string server = "https://team.example:8443";
    struct Case {
        std::string address;
        bool accepted;
    };
    for (const auto& c :
         std::vector<Case>{{"https://team.example:8443/downloads/halyx-0.6.9", true},
                           {"https://TEAM.example:8443/downloads/a", true},
                           {"https://team.example:8443/downloads/", true},
                           {"https://team.example:8443/downloads", false},
                           {"https://team.example:8443/downloads/a?x=1", false},
                           {"https://team.example:8443/downloads/a#x", false},
                           {"https://team.example:8443/downloads/../secret", false},
                           {"https://team.example:8443/other/a", false},
                           {"https://team.example/downloads/a", false},
                           {"https://cdn.example:8443/downloads/a", false},
                           {"http://team.example:8443/downloads/a", false},
                           {"https://ann:secret@team.example:8443/downloads/a", false},
                           {"https://ann@team.example:8443/downloads/a", false},
                           {"not a url", false}}) {
        EXPECT_EQ(updates::same_update_endpoint(server, c.address), c.accepted) << c.address;
    }
    EXPECT_FALSE(
        updates::same_update_endpoint("http://team.example", "http://team.example/downloads/a"));
}

TEST(Manifest, NeedsEveryMemberWithItsType) {
    const auto good = updates::decode_manifest(
        R"({"version":"0.6.9","url":"https://h/downloads/p","signature":"s","size":12,"x":1})");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->version, "0.6.9");
    EXPECT_EQ(good->size, 12U);
    for (const char* bad : {R"({"version":"0.6.9","url":"u","signature":"s"})",
                            R"({"version":1,"url":"u","signature":"s","size":1})",
                            R"({"version":"a","url":"u","signature":"s","size":1.5})",
                            R"({"version":"a","version":"b","url":"u","signature":"s","size":1})",
                            R"([])", "not json"}) {
        EXPECT_FALSE(updates::decode_manifest(bad).has_value()) << bad;
    }
}

class Fetch : public testing::Test {
  protected:
    updates::FetchSettings settings() const { return {.ca_pem = server_.ca_pem()}; }
    support::FakeServer server_;
};

TEST_F(Fetch, ReadsTheManifestAndTakesItsAbsenceForNoRelease) {
    const auto manifest_url = updates::update_manifest_url(server_.origin());
    ASSERT_TRUE(manifest_url.has_value());
    const auto absent = updates::fetch_manifest(*manifest_url, settings());
    ASSERT_TRUE(absent.has_value());
    EXPECT_EQ(*absent, std::nullopt);
    server_.answer("GET", "/downloads/latest.json",
                   {.body = R"({"version":"0.6.9","url":"u","signature":"s","size":3})"});
    const auto manifest = updates::fetch_manifest(*manifest_url, settings());
    ASSERT_TRUE(manifest.has_value() && manifest->has_value());
    EXPECT_EQ((*manifest)->version, "0.6.9");
    server_.answer("GET", "/downloads/latest.json", {.status = 500});
    EXPECT_EQ(updates::fetch_manifest(*manifest_url, settings()).error(),
              updates::FetchProblem::Failed);
    server_.answer("GET", "/downloads/latest.json", {.body = "{"});
    EXPECT_EQ(updates::fetch_manifest(*manifest_url, settings()).error(),
              updates::FetchProblem::Failed);
    // No credential of the device goes with the updater's requests.
    for (const auto& request : server_.requests()) {
        EXPECT_EQ(request.header("Authorization"), std::nullopt);
    }
}

TEST_F(Fetch, StopsAPackageThatGrowsOrIsAnnouncedBeyondTheLimit) {
    const std::string address = server_.origin() + "/downloads/p";
    const updates::DownloadLimits limits{.largest = 100'000, .deadline = std::chrono::seconds(30)};
    server_.answer("GET", "/downloads/p", {.body = std::string(100'000, 'x')});
    const auto exact = updates::download_package(address, limits.largest, settings(), limits);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->size(), 100'000U);
    server_.answer("GET", "/downloads/p", {.body = std::string(100'001, 'x')});
    EXPECT_EQ(updates::download_package(address, limits.largest, settings(), limits).error(),
              updates::FetchProblem::TooLarge);
    // Announced far beyond the limit: the first chunk already ends it.
    server_.answer("GET", "/downloads/p", {.body = std::string(8'000'000, 'x')});
    EXPECT_EQ(updates::download_package(address, limits.largest, settings(), limits).error(),
              updates::FetchProblem::TooLarge);
}

TEST_F(Fetch, APackageOfThreeHundredMebibytesAndOneByteIsStoppedAtTheFirstChunkPastTheLimit) {
    const std::string address = server_.origin() + "/downloads/p";
    const std::uint64_t too_large = updates::kLargestPackage + 1;
    ASSERT_EQ(too_large, 314'572'801U);
    // Announced: the first chunk already ends it, long before 300 MiB came.
    server_.answer("GET", "/downloads/p", {.generated_body = too_large});
    EXPECT_EQ(updates::download_package(address, updates::kLargestPackage, settings()).error(),
              updates::FetchProblem::TooLarge);
    EXPECT_LT(server_.generated_bytes_sent(), 64U << 20);
    // Not announced: only the byte past the limit tells, and it ends there.
    const std::uint64_t before = server_.generated_bytes_sent();
    server_.answer("GET", "/downloads/p", {.generated_body = too_large, .announce_length = false});
    EXPECT_EQ(updates::download_package(address, updates::kLargestPackage, settings()).error(),
              updates::FetchProblem::TooLarge);
    EXPECT_GE(server_.generated_bytes_sent() - before, updates::kLargestPackage);
}

TEST_F(Fetch, TakesExactlyTheSizeTheManifestAnnounces) {
    const std::string address = server_.origin() + "/downloads/p";
    constexpr std::uint64_t kLength = 200'000;
    struct Case {
        const char* what;
        std::uint64_t manifest_size;
        bool announced;
        std::optional<updates::FetchProblem> problem;
    };
    const Case cases[] = {
        {"the size, announced", kLength, true, std::nullopt},
        {"the size, unannounced", kLength, false, std::nullopt},
        {"longer than the manifest said, announced", kLength - 1, true,
         updates::FetchProblem::Failed},
        {"longer than the manifest said, unannounced", kLength - 1, false,
         updates::FetchProblem::Failed},
        {"shorter than the manifest said", kLength + 1, true, updates::FetchProblem::Failed},
        {"shorter, unannounced", kLength + 1, false, updates::FetchProblem::Failed},
        {"a manifest size past the limit", updates::kLargestPackage + 1, true,
         updates::FetchProblem::TooLarge},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server_.answer("GET", "/downloads/p",
                       {.generated_body = kLength, .announce_length = test.announced});
        const auto package = updates::download_package(address, test.manifest_size, settings());
        if (test.problem) {
            ASSERT_FALSE(package.has_value());
            EXPECT_EQ(package.error(), *test.problem);
            continue;
        }
        ASSERT_TRUE(package.has_value());
        EXPECT_EQ(package->size(), kLength);
        // Reserved for the announced size at once: the buffer never grew.
        EXPECT_EQ(package->capacity(), kLength);
    }
}

TEST_F(Fetch, EndsADownloadAtItsDeadline) {
    server_.answer("GET", "/downloads/p", {.body = "x", .delay = std::chrono::milliseconds(3000)});
    const auto result =
        updates::download_package(server_.origin() + "/downloads/p", 1, settings(),
                                  {.largest = 10, .deadline = std::chrono::milliseconds(200)});
    EXPECT_EQ(result.error(), updates::FetchProblem::TimedOut);
}

TEST_F(Fetch, NeverFollowsARedirectNorSpeaksPlainHttp) {
    server_.answer("GET", "/downloads/p",
                   {.status = 302, .headers = {{"Location", "https://elsewhere.example/p"}}});
    EXPECT_EQ(updates::download_package(server_.origin() + "/downloads/p", 1, settings()).error(),
              updates::FetchProblem::Failed);
    std::string plain = server_.origin();
    plain.replace(0, 5, "http");
    EXPECT_EQ(updates::download_package(plain + "/downloads/p", 1, settings()).error(),
              updates::FetchProblem::Failed);
}

}  // namespace
