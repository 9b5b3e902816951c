// A large picture is encoded as bands in parallel and the bands are joined
// into one baseline JPEG with restart markers: each band is exactly one
// restart interval, which starts with fresh DC predictions on a byte
// boundary just as a band of its own does. The joined file is byte for byte
// what libjpeg writes for the whole picture with that restart interval.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/bands.h"
#include "capture/jpeg.h"
#include "capture/jpeg_rows.h"

namespace capture {

namespace {

constexpr std::uint32_t kLargestSide = 65500;  // JPEG_MAX_DIMENSION
constexpr std::uint32_t kBlock = 8;            // an MCU without chroma subsampling
constexpr std::uint32_t kLargestInterval = 0xFFFF;

// Where a band's parts lie in its own JPEG.
struct BandLayout {
    std::size_t frame = 0;       // the SOF0 marker
    std::size_t scan_start = 0;  // the SOS marker
    std::size_t entropy = 0;     // the first byte after the SOS segment
};

// Walks the marker segments from SOI to SOS; none for anything unexpected.
std::optional<BandLayout> layout_of(const base::SecretBuffer& jpeg) {
    const std::uint8_t* bytes = jpeg.data();
    const std::size_t size = jpeg.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    BandLayout layout;
    std::size_t at = 2;
    while (at + 4 <= size && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (marker == 0xC0) layout.frame = at;
        if (marker == 0xDA) {
            layout.scan_start = at;
            layout.entropy = at + 2 + length;
            if (layout.frame == 0 || layout.entropy + 2 > size) return std::nullopt;
            return layout;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

void append_bytes(base::SecretBuffer& out, std::initializer_list<std::uint8_t> bytes) {
    out.append(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

std::optional<base::SecretBuffer> join(const std::vector<base::SecretBuffer>& bands,
                                       std::uint32_t height, std::uint32_t interval) {
    std::vector<BandLayout> layouts;
    std::size_t total = 64;
    for (const auto& band : bands) {
        auto layout = layout_of(band);
        if (!layout) return std::nullopt;
        layouts.push_back(*layout);
        total += band.size();
    }
    base::SecretBuffer out(total);
    const base::SecretBuffer& first = bands.front();
    const BandLayout& head = layouts.front();
    // The first band's headers, with the whole picture's height in the frame
    // header and the restart interval just before the scan.
    out.append(first.bytes().subspan(0, head.scan_start));
    out.data()[head.frame + 5] = static_cast<std::uint8_t>(height >> 8);
    out.data()[head.frame + 6] = static_cast<std::uint8_t>(height & 0xFF);
    append_bytes(out, {0xFF, 0xDD, 0x00, 0x04, static_cast<std::uint8_t>(interval >> 8),
                       static_cast<std::uint8_t>(interval & 0xFF)});
    out.append(first.bytes().subspan(head.scan_start, head.entropy - head.scan_start));
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const auto& band = bands[i];
        // The coded data without the band's end-of-image marker.
        out.append(band.bytes().subspan(layouts[i].entropy, band.size() - 2 - layouts[i].entropy));
        if (i + 1 < bands.size()) {
            append_bytes(out, {0xFF, static_cast<std::uint8_t>(0xD0 + i % 8)});
        }
    }
    append_bytes(out, {0xFF, 0xD9});
    return out;
}

}  // namespace

std::expected<base::SecretBuffer, CaptureError> encode_jpeg(const Image& rgb, int quality) {
    if (rgb.channels() != 3 || rgb.empty() || rgb.width() > kLargestSide ||
        rgb.height() > kLargestSide || quality < 1 || quality > 100) {
        return std::unexpected(CaptureError::encode_failed());
    }
    const std::uint32_t blocks_per_row = (rgb.width() + kBlock - 1) / kBlock;
    const std::uint32_t block_rows = (rgb.height() + kBlock - 1) / kBlock;
    const std::uint32_t threads = band_count(block_rows, rgb.pixels().size());
    // Block rows per band: as even a share as the threads allow, within the
    // 16-bit restart interval.
    const std::uint32_t band_rows = std::max(
        1u, std::min((block_rows + threads - 1) / threads, kLargestInterval / blocks_per_row));
    const std::uint32_t band_total = (block_rows + band_rows - 1) / band_rows;
    if (band_total <= 1) {
        auto whole = encode_rows(rgb, 0, rgb.height(), quality);
        if (!whole) return std::unexpected(CaptureError::encode_failed());
        return std::move(*whole);
    }

    std::vector<base::SecretBuffer> bands(band_total);
    std::vector<char> failed(band_total, 0);
    for_each_band(band_total, std::min(threads, band_total),
                  [&](std::uint32_t first_band, std::uint32_t end_band) {
                      for (std::uint32_t band = first_band; band < end_band; ++band) {
                          const std::uint32_t first = band * band_rows * kBlock;
                          const std::uint32_t count =
                              std::min(band_rows * kBlock, rgb.height() - first);
                          auto jpeg = encode_rows(rgb, first, count, quality);
                          if (jpeg) {
                              bands[band] = std::move(*jpeg);
                          } else {
                              failed[band] = 1;
                          }
                      }
                  });
    if (std::ranges::find(failed, 1) != failed.end()) {
        return std::unexpected(CaptureError::encode_failed());
    }
    auto joined = join(bands, rgb.height(), band_rows * blocks_per_row);
    if (!joined) return std::unexpected(CaptureError::encode_failed());
    return std::move(*joined);
}

}  // namespace capture
