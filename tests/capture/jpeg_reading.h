#pragma once
// Reading JPEGs back in tests, with libjpeg itself: what an owner's viewer
// would see of a screenshot, and how it was encoded.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "capture/image.h"

namespace capture_test {

struct DecodedJpeg {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool progressive = false;
    bool baseline = false;  // a baseline (SOF0) frame
    // (horizontal, vertical) sampling factor of each component.
    std::vector<std::pair<int, int>> sampling;
    std::vector<std::uint8_t> rgb;  // width x height x 3

    [[nodiscard]] const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};

// None when the bytes are not a JPEG libjpeg can read.
[[nodiscard]] std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> bytes);

// The picture of a "data:image/jpeg;base64,..." text; none for anything else.
[[nodiscard]] std::optional<DecodedJpeg> decode_data_url(std::string_view url);

// libjpeg's own baseline 4:4:4 encoding of the whole image in one pass, with
// restart markers every `restart_interval` MCUs (0: none).
[[nodiscard]] std::vector<std::uint8_t> reference_jpeg(const capture::Image& rgb, int quality,
                                                       unsigned restart_interval);

// The restart interval a JPEG declares (its DRI segment), 0 when none.
[[nodiscard]] unsigned restart_interval_of(std::span<const std::uint8_t> jpeg);

// An RGBA (channels 4) or RGB (3) image of one colour.
[[nodiscard]] capture::Image solid_image(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t channels, std::vector<std::uint8_t> colour);

// Whether each of the pixel's three channels is within `tolerance` of the
// colour's.
[[nodiscard]] bool near_colour(const std::uint8_t* pixel, std::vector<std::uint8_t> colour,
                               int tolerance);

}  // namespace capture_test
