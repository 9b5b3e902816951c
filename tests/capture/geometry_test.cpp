// How monitor captures become the sent picture, its thumbnail and the
// previews, on monitors with exact pixels.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "capture/image.h"
#include "capture/screenshot.h"
#include "jpeg_reading.h"
#include "synthetic_source.h"

namespace {

using capture::Image;
using capture_test::Encoding;
using capture_test::SyntheticSource;

struct Size {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& size) {
    return out << size.width << "x" << size.height;
}

std::array<std::uint8_t, 32> public_key() { return capture_test::KeyPair().public_key; }

Size size_of(const std::optional<capture_test::DecodedJpeg>& jpeg) {
    return jpeg ? Size{jpeg->width, jpeg->height} : Size{0, 0};
}

struct GeometryCase {
    std::string name;
    std::vector<Size> monitors;
    std::vector<Size> previews;
    Size composite;
    Size thumbnail;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

// What the organization opens and what the member previews, as decoded.
TEST_P(Geometry, MonitorsBecomeOnePictureThumbnailAndPreviews) {
    const GeometryCase& c = GetParam();
    std::vector<Image> images;
    for (const Size& size : c.monitors) {
        images.push_back(
            capture_test::solid_image(size.width, size.height, 4, {90, 120, 150, 255}));
    }
    SyntheticSource source(std::move(images));
    const capture_test::KeyPair keys;
    std::vector<Encoding> log;
    const auto shot =
        capture::capture_screenshot({}, keys.public_key, source, capture_test::recording(log));
    ASSERT_TRUE(shot) << shot.error().debug_text();
    EXPECT_EQ(shot->screen_count, c.monitors.size());
    EXPECT_EQ(size_of(keys.open_jpeg(shot->image)), c.composite);
    EXPECT_EQ(size_of(keys.open_jpeg(shot->thumbnail)), c.thumbnail);
    ASSERT_TRUE(shot->screens);
    ASSERT_EQ(shot->screens->size(), c.previews.size());
    for (std::size_t i = 0; i < c.previews.size(); ++i) {
        EXPECT_EQ(size_of(capture_test::decode_data_url((*shot->screens)[i].text())), c.previews[i])
            << "preview " << i;
    }
    // Previews and the picture at quality 70, the thumbnail at 60, nothing else.
    ASSERT_EQ(log.size(), c.previews.size() + 2);
    EXPECT_EQ(std::ranges::count(log, 60, &Encoding::quality), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Capture, Geometry,
    ::testing::Values(
        GeometryCase{"OneLargeMonitor", {{2560, 1440}}, {{640, 360}}, {1920, 1080}, {400, 225}},
        GeometryCase{"TwoMonitorsOfDifferentHeight",
                     {{1920, 1080}, {1280, 1024}},
                     {{640, 360}, {640, 512}},
                     {3200, 1080},
                     {400, 135}},
        // 0.192 rows round to none and are raised to one.
        GeometryCase{"AThinStrip", {{10000, 1}}, {{640, 1}}, {1920, 1}, {400, 1}},
        GeometryCase{
            "PortraitAboveTheBound", {{1080, 2400}}, {{288, 640}}, {864, 1920}, {180, 400}},
        GeometryCase{"SmallMonitorsStayAsTheyAre",
                     {{300, 200}, {100, 250}},
                     {{300, 200}, {100, 250}},
                     {400, 250},
                     {400, 250}}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(Composite, SecondMonitorSitsRightOfTheFirstWithBlackBelowIt) {
    std::vector<Image> images;
    images.push_back(capture_test::solid_image(1920, 1080, 4, {200, 10, 20, 255}));
    // Alpha is dropped, not blended: a transparent pixel keeps its colour.
    images.push_back(capture_test::solid_image(1280, 1024, 4, {10, 200, 30, 0}));
    SyntheticSource source(std::move(images));
    std::vector<Encoding> log;
    const auto shot =
        capture::capture_screenshot({}, public_key(), source, capture_test::recording(log, true));
    ASSERT_TRUE(shot) << shot.error().debug_text();
    EXPECT_EQ(source.captured, (std::vector<std::size_t>{0, 1}));
    const auto full = std::ranges::find_if(
        log, [](const Encoding& e) { return e.width == 3200 && e.quality == 70; });
    ASSERT_NE(full, log.end());
    const Image& composite = *full->image;
    ASSERT_EQ(composite.channels(), 3u);
    ASSERT_EQ((Size{composite.width(), composite.height()}), (Size{3200, 1080}));

    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < 1080; ++y) {
        for (std::uint32_t x = 0; x < 3200; ++x) {
            const std::uint8_t* p = composite.row(y) + x * 3;
            std::array<std::uint8_t, 3> expected{};
            if (x < 1920) {
                expected = {200, 10, 20};
            } else if (y < 1024) {
                expected = {10, 200, 30};
            }
            if (p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2]) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

Image gradient_monitor(std::uint32_t width, std::uint32_t height) {
    Image image(width, height, 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>((x + y) / 5);
            p[3] = static_cast<std::uint8_t>(x ^ y);  // alpha plays no part
        }
    }
    return image;
}

// A lone monitor becomes the composite pixel for pixel: every pixel keeps its
// colour and place, whatever the row count.
TEST(Composite, ALoneMonitorKeepsEveryPixel) {
    for (const std::uint32_t height : {1u, 7u, 1080u, 1201u}) {
        std::vector<Image> images;
        images.push_back(gradient_monitor(1920, height));
        const Image expected = capture::without_alpha(images.front());
        SyntheticSource source(std::move(images));
        std::vector<Encoding> log;
        ASSERT_TRUE(capture::capture_screenshot({}, public_key(), source,
                                                capture_test::recording(log, true)));
        const auto full = std::ranges::find_if(
            log, [](const Encoding& e) { return e.quality == 70 && e.width == 1920; });
        ASSERT_NE(full, log.end());
        const Image& composite = *full->image;
        ASSERT_EQ(composite.channels(), 3u);
        ASSERT_EQ(composite.height(), height);
        EXPECT_TRUE(std::ranges::equal(composite.pixels(), expected.pixels())) << height;
    }
}

// Each preview is the monitor's own capture fitted within 640 pixels, whether
// the monitor was fitted for the picture (2560 wide) or kept as it is.
TEST(Previews, AreEachMonitorsCaptureFitted) {
    std::vector<Image> images;
    images.push_back(gradient_monitor(1920, 1080));
    images.push_back(gradient_monitor(2560, 1440));
    images.push_back(gradient_monitor(500, 300));
    std::vector<std::string> expected;
    for (const Image& image : images) {
        const auto url = capture::preview_data_url(image);
        ASSERT_TRUE(url);
        expected.emplace_back(url->text());
    }
    SyntheticSource source(std::move(images));
    const auto shot = capture::capture_screenshot({}, public_key(), source);
    ASSERT_TRUE(shot) << shot.error().debug_text();
    ASSERT_TRUE(shot->screens);
    ASSERT_EQ(shot->screens->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*shot->screens)[i].text(), expected[i]) << "monitor " << i;
    }
}

// A larger side of exactly 400 is kept pixel for pixel; one more is scaled.
TEST(Thumbnail, CopiedUpTo400AndScaledAbove) {
    Image gradient(400, 300, 3);
    for (std::uint32_t y = 0; y < 300; ++y) {
        for (std::uint32_t x = 0; x < 400; ++x) {
            std::uint8_t* p = gradient.row(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x ^ y);
        }
    }
    const Image copy = capture::thumbnail(gradient);
    EXPECT_EQ((Size{copy.width(), copy.height()}), (Size{400, 300}));
    EXPECT_TRUE(std::ranges::equal(copy.pixels(), gradient.pixels()));

    const Image wider = capture_test::solid_image(401, 300, 3, {1, 2, 3});
    const Image scaled = capture::thumbnail(wider);
    EXPECT_EQ((Size{scaled.width(), scaled.height()}), (Size{400, 299}));
    // Through the composite: the same two sizes.
    for (const auto& [width, thumb] : {std::pair{400u, Size{400, 300}}, {401u, Size{400, 299}}}) {
        std::vector<Image> images;
        images.push_back(capture_test::solid_image(width, 300, 4, {5, 6, 7, 255}));
        SyntheticSource source(std::move(images));
        std::vector<Encoding> log;
        ASSERT_TRUE(capture::capture_screenshot({}, public_key(), source,
                                                capture_test::recording(log, true)));
        const auto small = std::ranges::find(log, 60, &Encoding::quality);
        const auto full = std::ranges::find_if(
            log, [&](const Encoding& e) { return e.quality == 70 && e.width == width; });
        ASSERT_NE(small, log.end());
        ASSERT_NE(full, log.end());
        EXPECT_EQ((Size{small->width, small->height}), thumb);
        if (width == 400) {
            EXPECT_TRUE(std::ranges::equal(small->image->pixels(), full->image->pixels()));
        }
    }
}

struct ScaleCase {
    Size from;
    double factor;
    Size to;
};

// Sides are rounded half away from zero and never fall below one pixel.
TEST(Scaling, SidesRoundHalvesAwayFromZeroAndStayAtLeastOne) {
    for (const ScaleCase& c :
         {ScaleCase{{3, 1}, 0.5, {2, 1}}, ScaleCase{{5, 7}, 0.5, {3, 4}},
          ScaleCase{{1000, 3}, 0.1, {100, 1}}, ScaleCase{{1920, 1080}, 400.0 / 1920.0, {400, 225}},
          ScaleCase{{10, 10}, 1.0, {10, 10}}}) {
        const Image scaled = capture::scale_by(
            capture_test::solid_image(c.from.width, c.from.height, 3, {9, 9, 9}), c.factor);
        EXPECT_EQ((Size{scaled.width(), scaled.height()}), c.to) << c.from << " by " << c.factor;
    }
    // Fitting: r = bound / larger side, the same rounding; within the bound a copy.
    for (const auto& [from, bound, to] : {std::tuple{Size{5, 3}, 2u, Size{2, 1}},
                                          std::tuple{Size{2560, 1440}, 1920u, Size{1920, 1080}},
                                          std::tuple{Size{1920, 1200}, 1920u, Size{1920, 1200}},
                                          std::tuple{Size{3, 10000}, 1920u, Size{1, 1920}}}) {
        const Image fitted = capture::fit_within(
            capture_test::solid_image(from.width, from.height, 4, {1, 2, 3, 4}), bound);
        EXPECT_EQ((Size{fitted.width(), fitted.height()}), to) << from << " within " << bound;
    }
}

// The triangle filter averages what it shrinks: a one-pixel checkerboard
// halved turns grey, where picking pixels would keep black or white; and a
// plain colour stays that colour.
TEST(Scaling, ShrinkingFiltersInsteadOfPickingPixels) {
    Image board(64, 64, 3);
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            const std::uint8_t v = ((x + y) % 2 == 0) ? 0 : 255;
            std::uint8_t* p = board.row(y) + x * 3;
            p[0] = p[1] = p[2] = v;
        }
    }
    const Image half = capture::scale_by(board, 0.5);
    ASSERT_EQ((Size{half.width(), half.height()}), (Size{32, 32}));
    // Inside the border, where the filter does not reach past the edge.
    for (std::uint32_t y = 1; y < 31; ++y) {
        for (std::uint32_t x = 3; x < 93; ++x)
            EXPECT_NEAR(half.row(y)[x], 127.5, 1.0) << x << "," << y;
    }

    const Image plain =
        capture::fit_within(capture_test::solid_image(2000, 1000, 4, {17, 130, 250, 255}), 640);
    for (std::size_t i = 0; i < plain.pixels().size(); i += 4) {
        ASSERT_TRUE(capture_test::near_colour(plain.data() + i, {17, 130, 250}, 1)) << i;
    }
}

// The triangle filter as its definition reads, in doubles and one pixel at a
// time: each output pixel the normalised sum of the source pixels within
// reach, weighted 1 - |distance| x scale, the edge pixels standing in for
// those beyond. The fast resizer is held to it within one level.
// Its taps for output pixel `out`: (source pixel, weight).
std::vector<std::pair<std::uint32_t, double>> triangle_taps(std::uint32_t source,
                                                            std::uint32_t target,
                                                            std::uint32_t out) {
    const double scale = static_cast<double>(target) / source;
    const double reach = std::min(scale, 1.0);
    const double centre = (out + 0.5) / scale;
    std::vector<double> weights(source, 0.0);
    double sum = 0.0;
    const auto low = static_cast<std::int64_t>(std::floor(centre - 1.0 / reach)) - 1;
    const auto high = static_cast<std::int64_t>(std::ceil(centre + 1.0 / reach)) + 1;
    for (std::int64_t in = low; in <= high; ++in) {
        const double weight = 1.0 - std::abs(in + 0.5 - centre) * reach;
        if (weight <= 0.0) continue;
        weights[std::clamp<std::int64_t>(in, 0, source - 1)] += weight;
        sum += weight;
    }
    std::vector<std::pair<std::uint32_t, double>> taps;
    for (std::uint32_t in = 0; in < source; ++in) {
        if (weights[in] > 0.0) taps.emplace_back(in, weights[in] / sum);
    }
    return taps;
}

struct ResizeCase {
    std::string name;
    Size from;
    Size to;
    std::uint32_t channels;
};

std::ostream& operator<<(std::ostream& out, const ResizeCase& c) { return out << c.name; }

class Resize : public testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, EveryPixelWithinOneLevelOfTheFilter) {
    const ResizeCase& c = GetParam();
    Image source(c.from.width, c.from.height, c.channels);
    for (std::size_t i = 0; i < source.pixels().size(); ++i) {
        // Edges, ramps and noise, every channel different.
        source.data()[i] = static_cast<std::uint8_t>((i * 7919 % 251) ^ (i / 97));
    }
    const Image out = capture::resize_triangle(capture::view_of(source), c.to.width, c.to.height);
    ASSERT_EQ((Size{out.width(), out.height()}), c.to);
    std::vector<std::vector<std::pair<std::uint32_t, double>>> columns;
    for (std::uint32_t x = 0; x < c.to.width; ++x)
        columns.push_back(triangle_taps(c.from.width, c.to.width, x));
    int worst = 0;
    for (std::uint32_t y = 0; y < c.to.height; ++y) {
        const auto rows = triangle_taps(c.from.height, c.to.height, y);
        for (std::uint32_t x = 0; x < c.to.width; ++x) {
            for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
                double value = 0.0;
                for (const auto& [sy, row_weight] : rows) {
                    for (const auto& [sx, column_weight] : columns[x]) {
                        value += row_weight * column_weight * source.row(sy)[sx * c.channels + ch];
                    }
                }
                const int expected = static_cast<int>(std::floor(value + 0.5));
                worst = std::max(worst, std::abs(out.row(y)[x * c.channels + ch] - expected));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Capture, Resize,
    testing::Values(ResizeCase{"ScreenToThumbnail", {1920, 1080}, {400, 225}, 3},
                    ResizeCase{"ScreenToPreview", {1920, 1080}, {640, 360}, 3},
                    ResizeCase{"RgbaOddSizes", {333, 71}, {50, 13}, 4},
                    ResizeCase{"NarrowerOnly", {37, 23}, {11, 23}, 3},
                    ResizeCase{"Enlarged", {5, 4}, {12, 9}, 3},
                    ResizeCase{"TwoChannels", {40, 30}, {9, 7}, 2}),
    [](const testing::TestParamInfo<ResizeCase>& case_info) { return case_info.param.name; });

}  // namespace
