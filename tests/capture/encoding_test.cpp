// The JPEGs: how they are encoded, the preview data URLs, and the reduction
// that keeps the full picture under the upload limit (through an encoder
// that answers with lengths of our choosing).
#include <gtest/gtest.h>
#include <sodium.h>

#include <cmath>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/jpeg.h"
#include "capture/screenshot.h"
#include "jpeg_reading.h"
#include "synthetic_source.h"

namespace {

using capture::CaptureError;
using capture::Image;

constexpr std::size_t kLimit = 8'388'560;

// Answers each request with a buffer of the next length of the script (or a
// failure for 0), and writes down the size of every image it was given.
struct ScriptedEncoder {
    std::vector<std::size_t> lengths;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;

    capture::JpegEncoder encoder() {
        return [this](const Image& image,
                      int quality) -> std::expected<base::SecretBuffer, CaptureError> {
            EXPECT_EQ(quality, 70);
            sizes.emplace_back(image.width(), image.height());
            const std::size_t length = lengths.at(std::min(sizes.size(), lengths.size()) - 1);
            if (length == 0) return std::unexpected(CaptureError::encode_failed());
            base::SecretBuffer jpeg;
            jpeg.resize(length);
            return jpeg;
        };
    }
};

std::pair<std::uint32_t, std::uint32_t> scaled(std::pair<std::uint32_t, std::uint32_t> size,
                                               std::size_t jpeg_length) {
    const double f =
        std::sqrt(static_cast<double>(kLimit) / static_cast<double>(jpeg_length)) * 0.9;
    return {static_cast<std::uint32_t>(std::round(size.first * f)),
            static_cast<std::uint32_t>(std::round(size.second * f))};
}

struct ReductionCase {
    std::string name;
    std::vector<std::size_t> lengths;  // the encoder's answers, the last one repeated
    std::size_t encodings;
    std::optional<CaptureError> error;
};

class Reduction : public ::testing::TestWithParam<ReductionCase> {};

// Each round shrinks the previous round's image by a factor taken from the
// previous JPEG's length; four rounds at the most.
TEST_P(Reduction, ShrinksUntilTheJpegFits) {
    const ReductionCase& c = GetParam();
    const Image composite = capture_test::solid_image(2000, 1000, 3, {50, 60, 70});
    ScriptedEncoder script{c.lengths, {}};
    const auto jpeg = capture::encode_within_limit(composite, script.encoder());

    ASSERT_EQ(script.sizes.size(), c.encodings);
    std::pair<std::uint32_t, std::uint32_t> expected{2000, 1000};
    for (std::size_t i = 0; i < script.sizes.size(); ++i) {
        EXPECT_EQ(script.sizes[i], expected) << "encoding " << i;
        expected = scaled(expected, c.lengths.at(std::min(i, c.lengths.size() - 1)));
    }
    if (c.error) {
        ASSERT_FALSE(jpeg);
        EXPECT_EQ(jpeg.error(), *c.error);
    } else {
        ASSERT_TRUE(jpeg) << jpeg.error().debug_text();
        EXPECT_EQ(jpeg->size(), c.lengths.at(c.encodings - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Capture, Reduction,
    ::testing::Values(
        ReductionCase{"ExactlyAtTheLimitIsKept", {kLimit}, 1, std::nullopt},
        ReductionCase{"OneByteMoreStartsTheReduction", {kLimit + 1, 1000}, 2, std::nullopt},
        ReductionCase{"TheFourthRoundMayStillSucceed",
                      {20'000'000, 15'000'000, 12'000'000, 9'000'000, kLimit},
                      5,
                      std::nullopt},
        ReductionCase{
            "StillTooLongAfterFourRounds", {9'000'000}, 5, CaptureError::still_too_large()},
        ReductionCase{
            "AFailingRoundFailsTheImage", {9'000'000, 0}, 2, CaptureError::encode_failed()},
        ReductionCase{"AFailingFirstEncodingFailsTheImage", {0}, 1, CaptureError::encode_failed()}),
    [](const auto& case_info) { return case_info.param.name; });

// Baseline, every component at full resolution, and the picture as it was.
TEST(Jpeg, BaselineWithoutChromaSubsampling) {
    Image image(64, 48, 3);
    for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            std::uint8_t* p = image.row(y) + x * 3;
            // One-pixel colour detail, which 4:2:0 sampling would smear.
            const bool odd = x % 2 == 1;
            p[0] = odd ? 230 : 20;
            p[1] = 40;
            p[2] = odd ? 20 : 230;
        }
    }
    const auto jpeg = capture::encode_jpeg(image, 90);
    ASSERT_TRUE(jpeg);
    const auto decoded = capture_test::decode_jpeg(jpeg->bytes());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->baseline);
    EXPECT_FALSE(decoded->progressive);
    EXPECT_EQ(decoded->sampling, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}));
    EXPECT_EQ(decoded->width, 64u);
    EXPECT_EQ(decoded->height, 48u);
    EXPECT_TRUE(capture_test::near_colour(decoded->pixel(31, 20), {230, 40, 20}, 40));
    EXPECT_TRUE(capture_test::near_colour(decoded->pixel(32, 20), {20, 40, 230}, 40));
}

// Large pictures are encoded in bands on several threads; the result is the
// very file libjpeg writes in one pass with the same restart interval.
TEST(Jpeg, BandsJoinIntoTheSingleEncodersFile) {
    for (const auto& [width, height] : {std::pair{1920u, 1080u}, {3200u, 1077u}, {60000u, 40u}}) {
        Image image(width, height, 3);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* p = image.row(y) + x * 3;
                p[0] = static_cast<std::uint8_t>(x * 7 + y);
                p[1] = static_cast<std::uint8_t>((x / 5) ^ (y * 3));
                p[2] = static_cast<std::uint8_t>(y * 11 - x);
            }
        }
        const auto jpeg = capture::encode_jpeg(image, 70);
        ASSERT_TRUE(jpeg);
        const unsigned interval = capture_test::restart_interval_of(jpeg->bytes());
        // One band (no restart markers) only where there is one processor.
        if (std::thread::hardware_concurrency() > 1) {
            EXPECT_NE(interval, 0u);
        }
        const auto reference = capture_test::reference_jpeg(image, 70, interval);
        EXPECT_TRUE(std::ranges::equal(jpeg->bytes(), reference))
            << width << "x" << height << ", interval " << interval << ": " << jpeg->size()
            << " bytes against " << reference.size();
        const auto decoded = capture_test::decode_jpeg(jpeg->bytes());
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->baseline);
        EXPECT_EQ(decoded->height, height);
    }
}

TEST(Jpeg, LowerQualityGivesFewerBytes) {
    Image noise(256, 256, 3);
    randombytes_buf(noise.data(), noise.pixels().size());
    const auto high = capture::encode_jpeg(noise, 95);
    const auto mid = capture::encode_jpeg(noise, 70);
    const auto low = capture::encode_jpeg(noise, 10);
    ASSERT_TRUE(high && mid && low);
    EXPECT_GT(high->size(), mid->size());
    EXPECT_GT(mid->size(), low->size());
    // Noise is larger than the first guess of the output buffer, so it grew.
    EXPECT_GT(high->size(), 65536u);
    EXPECT_TRUE(capture_test::decode_jpeg(high->bytes()));
}

TEST(Jpeg, RefusesWhatItCannotEncode) {
    const Image rgba = capture_test::solid_image(8, 8, 4, {1, 2, 3, 4});
    const Image rgb = capture_test::solid_image(8, 8, 3, {1, 2, 3});
    const Image too_wide(65'501, 1, 3);
    for (const auto& [image, quality] :
         {std::pair{&rgba, 70}, {&rgb, 0}, {&rgb, 101}, {&too_wide, 70}}) {
        const auto jpeg = capture::encode_jpeg(*image, quality);
        ASSERT_FALSE(jpeg);
        EXPECT_EQ(jpeg.error(), CaptureError::encode_failed());
    }
    EXPECT_FALSE(capture::encode_jpeg(Image(), 70));
    EXPECT_TRUE(capture::encode_jpeg(rgb, 1));
    EXPECT_TRUE(capture::encode_jpeg(rgb, 100));
}

TEST(Preview, ASmallJpegAsABase64DataUrl) {
    const Image monitor = capture_test::solid_image(2560, 1440, 4, {30, 160, 220, 255});
    const auto url = capture::preview_data_url(monitor);
    ASSERT_TRUE(url);
    const std::string_view text = url->text();
    constexpr std::string_view kPrefix = "data:image/jpeg;base64,";
    ASSERT_TRUE(text.starts_with(kPrefix));
    EXPECT_EQ(text.substr(kPrefix.size()).size() % 4, 0u);  // standard Base64 with padding
    const auto decoded = capture_test::decode_data_url(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 640u);
    EXPECT_EQ(decoded->height, 360u);
    EXPECT_TRUE(capture_test::near_colour(decoded->pixel(320, 180), {30, 160, 220}, 6));
}

// The encoder's failure is the preview's failure.
TEST(Preview, FailsWithItsEncoder) {
    const Image monitor = capture_test::solid_image(100, 100, 4, {1, 1, 1, 255});
    const auto url = capture::preview_data_url(
        monitor, [](const Image&, int) -> std::expected<base::SecretBuffer, CaptureError> {
            return std::unexpected(CaptureError::encode_failed());
        });
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error(), CaptureError::encode_failed());
}

}  // namespace
