// One whole capture on monitors with exact pixels: what is sealed, how it
// opens again with the organization's key pair, and what a failure says.
#include "capture/screenshot.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "jpeg_reading.h"
#include "synthetic_source.h"

namespace {

using capture::CaptureError;
using capture::Image;
using capture_test::Encoding;
using capture_test::KeyPair;
using capture_test::SyntheticSource;

SyntheticSource two_monitors() {
    std::vector<Image> images;
    images.push_back(capture_test::solid_image(1920, 1080, 4, {200, 40, 40, 255}));
    images.push_back(capture_test::solid_image(1280, 1024, 4, {40, 40, 200, 255}));
    return SyntheticSource(std::move(images));
}

capture::JpegEncoder failing_when(std::function<bool(const Image&, int)> fails) {
    return [fails](const Image& image,
                   int quality) -> std::expected<base::SecretBuffer, CaptureError> {
        if (fails(image, quality)) return std::unexpected(CaptureError::encode_failed());
        return capture::encode_jpeg(image, quality);
    };
}

TEST(Capture, SealsImageAndThumbnailSoThatTheKeyPairOpensThem) {
    const KeyPair keys;
    SyntheticSource source = two_monitors();
    std::vector<Encoding> log;
    const auto captured_at = base::DateTime(std::chrono::microseconds(1'766'000'000'123'000));
    const auto shot = capture::capture_screenshot(captured_at, keys.public_key, source,
                                                  capture_test::recording(log));
    ASSERT_TRUE(shot) << shot.error().debug_text();
    ASSERT_EQ(log.size(), 4u);

    EXPECT_EQ(shot->captured_at, captured_at);
    EXPECT_EQ(shot->screen_count, 2u);
    EXPECT_EQ(base::canonical_uuid(shot->id), shot->id);
    EXPECT_EQ(shot->id[14], '4');  // version 4
    const auto full = std::ranges::find_if(
        log, [](const Encoding& e) { return e.quality == 70 && e.width == 3200; });
    const auto thumb = std::ranges::find(log, 60, &Encoding::quality);
    ASSERT_NE(full, log.end());
    ASSERT_NE(thumb, log.end());
    EXPECT_EQ(shot->image.size(), full->jpeg_size + 48);
    EXPECT_EQ(shot->thumbnail.size(), thumb->jpeg_size + 48);
    // Each seal has its own ephemeral key, in the first 32 bytes.
    EXPECT_FALSE(
        std::equal(shot->image.begin(), shot->image.begin() + 32, shot->thumbnail.begin()));

    const auto decoded = keys.open_jpeg(shot->image);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3200u);
    EXPECT_EQ(decoded->height, 1080u);
    EXPECT_TRUE(capture_test::near_colour(decoded->pixel(960, 540), {200, 40, 40}, 8));
    EXPECT_TRUE(capture_test::near_colour(decoded->pixel(2560, 500), {40, 40, 200}, 8));
    EXPECT_TRUE(capture_test::near_colour(decoded->pixel(2560, 1060), {0, 0, 0}, 8));

    const auto small = keys.open_jpeg(shot->thumbnail);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 400u);
    EXPECT_EQ(small->height, 135u);
    EXPECT_TRUE(capture_test::near_colour(small->pixel(100, 60), {200, 40, 40}, 10));
    EXPECT_TRUE(capture_test::near_colour(small->pixel(320, 60), {40, 40, 200}, 10));

    // Another key pair cannot open it.
    EXPECT_FALSE(KeyPair().open(shot->image));

    ASSERT_TRUE(shot->screens);
    ASSERT_EQ(shot->screens->size(), 2u);
    for (const auto& url : *shot->screens)
        EXPECT_TRUE(url.text().starts_with("data:image/jpeg;base64,"));
}

TEST(Capture, EveryCaptureIsSealedAfreshUnderANewId) {
    const KeyPair keys;
    std::set<std::string> ids;
    std::set<std::vector<std::uint8_t>> ephemeral_keys;
    for (int i = 0; i < 3; ++i) {
        SyntheticSource source = two_monitors();
        const auto shot = capture::capture_screenshot({}, keys.public_key, source);
        ASSERT_TRUE(shot);
        ids.insert(shot->id);
        ephemeral_keys.emplace(shot->image.begin(), shot->image.begin() + 32);
        ephemeral_keys.emplace(shot->thumbnail.begin(), shot->thumbnail.begin() + 32);
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ephemeral_keys.size(), 6u);
}

struct FailureCase {
    std::string name;
    std::function<void(SyntheticSource&)> arrange;
    std::function<bool(const Image&, int)> encoder_fails;
    std::size_t key_length;
    std::string text;
};

class CaptureFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CaptureFailure, SaysWhatWentWrong) {
    const FailureCase& c = GetParam();
    const KeyPair keys;
    SyntheticSource source = two_monitors();
    if (c.arrange) c.arrange(source);
    const std::vector<std::uint8_t> key(keys.public_key.begin(),
                                        keys.public_key.begin() + c.key_length);
    const auto shot = capture::capture_screenshot(
        {}, key, source,
        failing_when(c.encoder_fails ? c.encoder_fails : [](const Image&, int) { return false; }));
    ASSERT_FALSE(shot);
    EXPECT_EQ(shot.error().user_text(), c.text);
}

bool is_full_image(const Image& image, int quality) { return quality == 70 && image.width() > 640; }
bool is_thumbnail(const Image&, int quality) { return quality == 60; }

INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureFailure,
    ::testing::Values(
        FailureCase{"NoMonitor",
                    [](SyntheticSource& s) { s = SyntheticSource({}); },
                    {},
                    32,
                    "no screen is available to capture"},
        FailureCase{"ListingFails",
                    [](SyntheticSource& s) {
                        s.listing_fails =
                            capture::MonitorError{capture::MonitorError::Kind::MonitorsNotListed};
                    },
                    {},
                    32,
                    "the screen could not be captured: the X server did not list its monitors"},
        FailureCase{"SecondMonitorFails",
                    [](SyntheticSource& s) { s.failing_monitor = 1; },
                    {},
                    32,
                    "the screen could not be captured: the X server did not give the screen's "
                    "pixels"},
        FailureCase{
            "FullImageDoesNotEncode", {}, is_full_image, 32, "the screenshot could not be encoded"},
        FailureCase{
            "ThumbnailDoesNotEncode", {}, is_thumbnail, 32, "the screenshot could not be encoded"},
        // The image's failure comes first, before a thumbnail's or a seal's.
        FailureCase{"TheImagesFailureWins",
                    {},
                    [](const Image& image, int quality) {
                        return is_full_image(image, quality) || is_thumbnail(image, quality);
                    },
                    16,
                    "the screenshot could not be encoded"},
        FailureCase{
            "KeyOfTheWrongLength", {}, {}, 16, "the organization public key must be 32 bytes"},
        FailureCase{"SealingComesBeforeTheThumbnail",
                    {},
                    is_thumbnail,
                    16,
                    "the organization public key must be 32 bytes"}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(Capture, AnImageThatStaysTooLargeFailsTheCapture) {
    const KeyPair keys;
    SyntheticSource source = two_monitors();
    const capture::JpegEncoder huge =
        [](const Image& image, int quality) -> std::expected<base::SecretBuffer, CaptureError> {
        if (!is_full_image(image, quality)) return capture::encode_jpeg(image, quality);
        base::SecretBuffer jpeg;
        jpeg.resize(capture::kMaxJpegBytes + 1);
        return jpeg;
    };
    const auto shot = capture::capture_screenshot({}, keys.public_key, source, huge);
    ASSERT_FALSE(shot);
    EXPECT_EQ(shot.error(), CaptureError::still_too_large());
    EXPECT_EQ(shot.error().user_text(), "the screenshot stayed too large after reducing it");
}

// The member's preview is a convenience: the screenshot is taken without it.
TEST(Capture, AFailingPreviewLeavesTheCaptureStanding) {
    const KeyPair keys;
    SyntheticSource source = two_monitors();
    const auto shot = capture::capture_screenshot({}, keys.public_key, source,
                                                  failing_when([](const Image& image, int quality) {
                                                      return quality == 70 && image.width() <= 640;
                                                  }));
    ASSERT_TRUE(shot) << shot.error().debug_text();
    ASSERT_FALSE(shot->screens);
    EXPECT_EQ(shot->screens.error(), CaptureError::encode_failed());
    EXPECT_TRUE(keys.open(shot->image));
    EXPECT_TRUE(keys.open(shot->thumbnail));
    EXPECT_EQ(shot->screen_count, 2u);
}

TEST(CaptureError, EveryVariantHasItsText) {
    const std::vector<std::pair<CaptureError, std::string>> cases = {
        {CaptureError::no_screen(), "no screen is available to capture"},
        {CaptureError::capture_failed(capture::MonitorError{capture::MonitorError::Kind::NoArea}),
         "the screen could not be captured: the monitor has no area"},
        {CaptureError::encode_failed(), "the screenshot could not be encoded"},
        {CaptureError::still_too_large(), "the screenshot stayed too large after reducing it"},
        {CaptureError::seal(base::SealError::InvalidPublicKey),
         "the organization public key must be 32 bytes"},
        {CaptureError::seal(base::SealError::SealFailed), "sealing the screenshot failed"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.user_text(), text) << error.debug_text();
}

TEST(MonitorError, EveryKindHasThePlatformsText) {
    using Kind = capture::MonitorError::Kind;
    const std::vector<std::pair<Kind, std::string>> cases = {
        {Kind::DisplayUnavailable, "the X display could not be opened"},
        {Kind::NotTrueColour, "the screen does not use true colour"},
        {Kind::PixelFormat, "the screen's pixel format is not supported"},
        {Kind::NoMonitorList, "the X server cannot list its monitors (RandR 1.5)"},
        {Kind::MonitorsNotListed, "the X server did not list its monitors"},
        {Kind::NoArea, "the monitor has no area"},
        {Kind::NoScreenSize, "the X server did not give the screen's size"},
        {Kind::OutsideScreen, "the monitor lies outside the screen"},
        {Kind::ImageMismatch, "the image does not match the monitor"},
        {Kind::NoPixels, "the X server did not give the screen's pixels"},
    };
    for (const auto& [kind, text] : cases) {
        const capture::MonitorError error{kind};
        EXPECT_EQ(CaptureError::capture_failed(error).user_text(),
                  "the screen could not be captured: " + text)
            << error.debug_text();
    }
}

}  // namespace
