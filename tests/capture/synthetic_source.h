#pragma once
// Monitors with exact pixels, and encoders that record or fake what the
// capture asks of them.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/jpeg.h"
#include "capture/monitor_source.h"
#include "jpeg_reading.h"

namespace capture_test {

class SyntheticSource : public capture::MonitorSource {
  public:
    explicit SyntheticSource(std::vector<capture::Image> images) : images_(std::move(images)) {}

    std::optional<capture::MonitorError> listing_fails;
    std::optional<std::size_t> failing_monitor;  // index
    capture::MonitorError failure{capture::MonitorError::Kind::NoPixels};

    std::expected<std::vector<capture::Monitor>, capture::MonitorError> list_monitors() override {
        if (listing_fails) return std::unexpected(*listing_fails);
        std::vector<capture::Monitor> monitors;
        int left = 0;
        for (std::size_t i = 0; i < images_.size(); ++i) {
            const auto width = static_cast<int>(images_[i].width());
            monitors.push_back(
                capture::Monitor{"monitor-" + std::to_string(i),
                                 {left, 0, width, static_cast<int>(images_[i].height())}});
            left += width;
        }
        return monitors;
    }

    // The image's RGB; an RGBA image's alpha plays no part, as a screen's
    // padding byte does not.
    std::expected<void, capture::MonitorError> capture(const capture::Monitor& monitor,
                                                       capture::ImageTarget target) override {
        const std::size_t index = std::stoul(monitor.name.substr(monitor.name.find('-') + 1));
        captured.push_back(index);
        if (failing_monitor == index) return std::unexpected(failure);
        capture::copy_rgb(capture::view_of(images_.at(index)), target);
        return {};
    }

    std::vector<std::size_t> captured;  // the monitors asked for, in order

  private:
    std::vector<capture::Image> images_;
};

// An organization's key pair, and what it opens.
struct KeyPair {
    std::array<std::uint8_t, 32> public_key{};
    std::array<std::uint8_t, 32> secret_key{};
    KeyPair() { crypto_box_keypair(public_key.data(), secret_key.data()); }

    // The plain bytes of a sealed box, or none when it does not open.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> open(
        const std::vector<std::uint8_t>& sealed) const {
        if (sealed.size() < crypto_box_SEALBYTES) return std::nullopt;
        std::vector<std::uint8_t> plain(sealed.size() - crypto_box_SEALBYTES);
        if (crypto_box_seal_open(plain.data(), sealed.data(), sealed.size(), public_key.data(),
                                 secret_key.data()) != 0) {
            return std::nullopt;
        }
        return plain;
    }

    // The picture inside a sealed box.
    [[nodiscard]] std::optional<DecodedJpeg> open_jpeg(
        const std::vector<std::uint8_t>& sealed) const {
        const auto plain = open(sealed);
        if (!plain) return std::nullopt;
        return decode_jpeg(*plain);
    }
};

// One request to an encoder: what it was given and what it answered.
struct Encoding {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int quality = 0;
    std::size_t jpeg_size = 0;            // 0 when it failed
    std::optional<capture::Image> image;  // kept only when asked for
};

// The real encoder, with every request written down (and, when `keep`, a
// copy of every image it was given). The capture calls it from several
// threads at once, so the log is written in the order the calls end.
inline capture::JpegEncoder recording(std::vector<Encoding>& log, bool keep = false) {
    auto writing = std::make_shared<std::mutex>();
    return [&log, keep, writing](
               const capture::Image& rgb,
               int quality) -> std::expected<base::SecretBuffer, capture::CaptureError> {
        auto jpeg = capture::encode_jpeg(rgb, quality);
        const std::lock_guard hold(*writing);
        log.push_back(Encoding{rgb.width(), rgb.height(), quality, jpeg ? jpeg->size() : 0,
                               keep ? std::optional(rgb.copy()) : std::nullopt});
        return jpeg;
    };
}

}  // namespace capture_test
