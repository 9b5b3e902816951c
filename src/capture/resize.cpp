// The triangle-filter resize. Each output pixel is the normalised sum of the
// source pixels within its filter's reach, weighted 1 - |distance| x scale
// (distances between pixel centres in source pixels; the scale is the output
// size over the source size, and 1 when enlarging), the edge pixels standing
// in for those beyond the image: stb_image_resize's STBIR_FILTER_TRIANGLE
// with STBIR_EDGE_CLAMP, whose results these match within one level.
// The weights are computed once per resize; each output row is summed from
// its source rows at full width, sixteen channels a step in fixed point, and
// then narrowed to the output's columns, one vector a pixel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/secret_buffer.h"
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

// The row filter's weights in fixed point, 14 fraction bits, and the source
// rows they read, in pairs: SSE2's multiply-add takes two 16-bit products a
// lane. Rounding each weight moves an output by at most taps x 2^-15 x 255,
// about a tenth of a level for a screen's thumbnail.
constexpr int kWeightBits = 14;

struct RowTaps {
    std::vector<const std::uint8_t*> rows;  // two a pair, the second of an odd last pair repeated
    std::vector<std::int16_t> weights;      // the pair's two weights, side by side
};

RowTaps row_taps(ImageView image, const Filter& filter, std::uint32_t out) {
    RowTaps taps;
    const float* weights = &filter.weights[std::size_t{out} * filter.taps];
    for (std::uint32_t tap = 0; tap < filter.taps; ++tap) {
        // The padded taps, which may lie past the last row, weigh nothing.
        if (weights[tap] == 0.0F) continue;
        taps.rows.push_back(image.data + (filter.first[out] + tap) * image.stride);
        taps.weights.push_back(
            static_cast<std::int16_t>(std::lround(weights[tap] * (1 << kWeightBits))));
    }
    if (taps.rows.size() % 2 == 1) {
        taps.rows.push_back(taps.rows.back());
        taps.weights.push_back(0);
    }
    return taps;
}

// sum[x] = the weighted sum of the source rows of output row `out`, sixteen
// channels a step (SSE2, which every x86-64 has) with every tap summed in
// registers before the one store.
void filter_rows(ImageView image, const Filter& rows, std::uint32_t out, Row& sum) {
    const std::size_t count = std::size_t{image.width} * image.channels;
    const RowTaps taps = row_taps(image, rows, out);
    const std::size_t pairs = taps.rows.size() / 2;
    float* total = sum.data();
    constexpr float kUnit = 1.0F / (1 << kWeightBits);
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128 unit = _mm_set1_ps(kUnit);
    for (; x + 16 <= count; x += 16) {
        __m128i acc[4] = {zero, zero, zero, zero};
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            const std::uint8_t* a = taps.rows[2 * pair] + x;
            const std::uint8_t* b = taps.rows[2 * pair + 1] + x;
            std::int32_t both;
            std::memcpy(&both, &taps.weights[2 * pair], sizeof both);
            const __m128i weight = _mm_set1_epi32(both);
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            // a0 b0 a1 b1 ... as 16-bit lanes, each pair one product sum.
            const __m128i low = _mm_unpacklo_epi8(first, second);
            const __m128i high = _mm_unpackhi_epi8(first, second);
            acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), weight));
            acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), weight));
            acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), weight));
            acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), weight));
        }
        for (std::size_t i = 0; i < 4; ++i) {
            _mm_storeu_ps(total + x + 4 * i, _mm_mul_ps(unit, _mm_cvtepi32_ps(acc[i])));
        }
    }
#endif
    for (; x < count; ++x) {
        std::int32_t acc = 0;
        for (std::size_t tap = 0; tap < taps.rows.size(); ++tap) {
            acc += taps.weights[tap] * taps.rows[tap][x];
        }
        total[x] = static_cast<float>(acc) * kUnit;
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

// Writes a pixel's channels rounded as to_byte does, all four at once with
// SSE2.
template <std::uint32_t Channels>
void store_pixel(Pixel total, std::uint8_t* out) {
#if defined(__SSE2__)
    const __m128 clamped = _mm_min_ps(_mm_max_ps(total, _mm_setzero_ps()), _mm_set1_ps(255.0F));
    const __m128i words = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5F)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
    const auto packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(out, &packed, Channels);
#else
    for (std::uint32_t c = 0; c < Channels; ++c) out[c] = to_byte(total[c]);
#endif
}

// The output row from a filtered source row of pixels of 3 or 4 channels.
// The taps go to two sums, even and odd, so that each addition need not
// wait for the one before.
template <std::uint32_t Channels>
void filter_columns(const Row& sum, const Filter& columns, std::uint32_t width, std::uint8_t* out) {
    for (std::uint32_t x = 0; x < width; ++x, out += Channels) {
        const float* weights = &columns.weights[std::size_t{x} * columns.taps];
        const float* in = sum.data() + std::size_t{columns.first[x]} * Channels;
        Pixel even = {};
        Pixel odd = {};
        std::uint32_t tap = 0;
        for (; tap + 2 <= columns.taps; tap += 2, in += 2 * Channels) {
            Pixel first;
            Pixel second;
            std::memcpy(&first, in, sizeof first);
            std::memcpy(&second, in + Channels, sizeof second);
            even += weights[tap] * first;
            odd += weights[tap + 1] * second;
        }
        if (tap < columns.taps) {
            Pixel last;
            std::memcpy(&last, in, sizeof last);
            even += weights[tap] * last;
        }
        store_pixel<Channels>(even + odd, out);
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
    // One thread: in a capture the resizes run beside the full picture's
    // encoding, which has the other processors, and bands of their own only
    // added the threads' cost to the processor time.
    Row sum((std::size_t{image.width} + columns.taps) * image.channels + 1);
    for (std::uint32_t y = 0; y < height; ++y) {
        filter_rows(image, rows, y, sum);
        filter_columns(sum, columns, width, image.channels, out.data + y * out.stride);
    }
}

}  // namespace capture
