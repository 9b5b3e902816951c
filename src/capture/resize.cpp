// The triangle-filter resize. Each output pixel is the normalised sum of the
// source pixels within its filter's reach, weighted 1 - |distance| x scale
// (distances between pixel centres in source pixels; the scale is the output
// size over the source size, and 1 when enlarging), the edge pixels standing
// in for those beyond the image: stb_image_resize's STBIR_FILTER_TRIANGLE
// with STBIR_EDGE_CLAMP, whose results these match within one level.
// The weights are computed once per resize; each output row is summed from
// its source rows at full width, sixteen channels a step, and then narrowed
// to the output's columns, one vector a pixel. For a
// screen's thumbnail that is about a quarter of stb's processor time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/secret_buffer.h"
#include "capture/bands.h"
#include "capture/image.h"

namespace capture {

namespace {

// The weights of one direction: output pixel i reads source pixels first[i]
// to first[i] + taps - 1 with weights[i * taps ...], zero-padded.
struct Filter {
    std::vector<std::uint32_t> first;
    std::vector<float> weights;
    std::uint32_t taps = 0;
};

Filter filter_for(std::uint32_t source, std::uint32_t target) {
    const double scale = static_cast<double>(target) / static_cast<double>(source);
    const double reach_scale = std::min(scale, 1.0);
    const double radius = 1.0 / reach_scale;
    Filter filter;
    filter.first.resize(target);
    // Every output pixel's taps lie within 2 x radius + 1 source pixels, and
    // fewer near the edges, where the ones beyond fold onto the edge pixel.
    filter.taps = static_cast<std::uint32_t>(std::ceil(2.0 * radius)) + 1;
    filter.weights.assign(std::size_t{target} * filter.taps, 0.0F);
    const auto last = static_cast<std::int64_t>(source) - 1;
    std::vector<double> raw(filter.taps);
    for (std::uint32_t out = 0; out < target; ++out) {
        const double centre = (out + 0.5) / scale;
        const auto low = static_cast<std::int64_t>(std::ceil(centre - radius - 0.5));
        const auto high = static_cast<std::int64_t>(std::floor(centre + radius - 0.5));
        const std::int64_t first = std::clamp<std::int64_t>(low, 0, last);
        float* weights = &filter.weights[std::size_t{out} * filter.taps];
        double sum = 0.0;
        std::fill(raw.begin(), raw.end(), 0.0);
        for (std::int64_t in = low; in <= high; ++in) {
            const double weight = 1.0 - std::abs(in + 0.5 - centre) * reach_scale;
            if (weight <= 0.0) continue;
            const std::int64_t tap = std::clamp<std::int64_t>(in, 0, last) - first;
            if (tap < 0 || tap >= static_cast<std::int64_t>(filter.taps)) continue;
            raw[static_cast<std::size_t>(tap)] += weight;
            sum += weight;
        }
        filter.first[out] = static_cast<std::uint32_t>(first);
        for (std::uint32_t tap = 0; tap < filter.taps; ++tap) {
            weights[tap] = sum > 0.0 ? static_cast<float>(raw[tap] / sum) : 0.0F;
        }
    }
    return filter;
}

// A filtered row of the source still at full width, in source units (0 to
// 255 a channel), and zeros after it for the padded taps of the last
// columns and the fourth float of the last RGB pixel. It holds screen
// content, so it is zeroed when released.
using Row = std::vector<float, base::ZeroingAllocator<float>>;

// sum[x] = the weighted sum of the source rows of output row `out`. With
// SSE2 (every x86-64) sixteen channels a step, as vectors of four floats:
// GCC's cost model at -O2 leaves the plain loop scalar, which then takes
// the rest of the row, and all of it elsewhere.
void filter_rows(ImageView image, const Filter& rows, std::uint32_t out, Row& sum) {
    const std::size_t count = std::size_t{image.width} * image.channels;
    float* total = sum.data();
    std::fill_n(total, count, 0.0F);
    const float* weights = &rows.weights[std::size_t{out} * rows.taps];
    for (std::uint32_t tap = 0; tap < rows.taps; ++tap) {
        const float weight = weights[tap];
        // The padded taps, which may lie past the last row, weigh nothing.
        if (weight == 0.0F) continue;
        const std::uint8_t* row = image.data + (rows.first[out] + tap) * image.stride;
        std::size_t x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128 scale = _mm_set1_ps(weight);
        for (; x + 16 <= count; x += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            const __m128i low = _mm_unpacklo_epi8(bytes, zero);
            const __m128i high = _mm_unpackhi_epi8(bytes, zero);
            const __m128i values[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                       _mm_unpacklo_epi16(high, zero),
                                       _mm_unpackhi_epi16(high, zero)};
            for (std::size_t i = 0; i < 4; ++i) {
                float* at = total + x + 4 * i;
                _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at),
                                             _mm_mul_ps(scale, _mm_cvtepi32_ps(values[i]))));
            }
        }
#endif
        for (; x < count; ++x) total[x] += weight * static_cast<float>(row[x]);
    }
}

// Rounds half up, as stb does: the value is never negative here.
std::uint8_t to_byte(float value) {
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): within 0.5 to 255.5
    return static_cast<std::uint8_t>(std::clamp(value, 0.0F, 255.0F) + 0.5F);
}

// Four floats, one pixel's channels (and for RGB the next pixel's red,
// which is left out): one vector instruction where there would be three or
// four. GCC's vector type, which every target has.
using Pixel = float __attribute__((vector_size(16)));

// The output row from a filtered source row of pixels of 3 or 4 channels.
template <std::uint32_t Channels>
void filter_columns(const Row& sum, const Filter& columns, std::uint32_t width, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x, out += Channels) {
        const float* weights = &columns.weights[std::size_t{x} * columns.taps];
        const float* in = sum.data() + std::size_t{columns.first[x]} * Channels;
        Pixel total = {};
        for (std::uint32_t tap = 0; tap < columns.taps; ++tap, in += Channels) {
            Pixel pixel;
            std::memcpy(&pixel, in, sizeof pixel);
            total += weights[tap] * pixel;
        }
        for (std::uint32_t c = 0; c < Channels; ++c) out[c] = to_byte(total[c]);
    }
}

void filter_columns(const Row& sum, const Filter& columns, std::uint32_t width,
                    std::uint32_t channels, std::uint8_t* out) {
    switch (channels) {
        case 3:
            return filter_columns<3>(sum, columns, width, out);
        case 4:
            return filter_columns<4>(sum, columns, width, out);
        default:
            for (std::uint32_t x = 0; x < width; ++x) {
                const float* weights = &columns.weights[std::size_t{x} * columns.taps];
                for (std::uint32_t c = 0; c < channels; ++c) {
                    float total = 0.0F;
                    for (std::uint32_t tap = 0; tap < columns.taps; ++tap) {
                        total += weights[tap] * sum[(columns.first[x] + tap) * channels + c];
                    }
                    out[std::size_t{x} * channels + c] = to_byte(total);
                }
            }
    }
}

}  // namespace

Image resize_triangle(ImageView image, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || image.width == 0 || image.height == 0) {
        return Image(width, height, image.channels);
    }
    Image out = Image::unset(width, height, image.channels);
    resize_triangle(image, target_of(out));
    return out;
}

void resize_triangle(ImageView image, ImageTarget out) {
    const std::uint32_t width = out.width;
    const std::uint32_t height = out.height;
    const std::size_t out_row = std::size_t{width} * image.channels;
    if (width == 0 || height == 0) return;
    if (image.width == 0 || image.height == 0) {
        for (std::uint32_t y = 0; y < height; ++y)
            std::memset(out.data + y * out.stride, 0, out_row);
        return;
    }
    if (width == image.width && height == image.height) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::memcpy(out.data + y * out.stride, image.data + y * image.stride, out_row);
        }
        return;
    }
    const Filter rows = filter_for(image.height, height);
    const Filter columns = filter_for(image.width, width);
    // Each band writes its own output rows, reading the source rows their
    // filter reaches across band edges, as one pass over the whole would.
    const std::size_t touched = image.stride * image.height + out_row * height;
    for_each_band(height, band_count(height, touched), [&](std::uint32_t first, std::uint32_t end) {
        Row sum((std::size_t{image.width} + columns.taps) * image.channels + 1);
        for (std::uint32_t y = first; y < end; ++y) {
            filter_rows(image, rows, y, sum);
            filter_columns(sum, columns, width, image.channels, out.data + y * out.stride);
        }
    });
}

}  // namespace capture
