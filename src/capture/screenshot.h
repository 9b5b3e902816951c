#pragma once
// One screenshot of the whole desktop: every monitor captured, fitted, laid
// side by side, reduced until it fits the upload limit, encoded as JPEG and
// sealed to the organization's public key. Nothing plain leaves except the
// small preview images the member reviews on this computer.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "base/secret_buffer.h"
#include "base/time.h"
#include "capture/capture_error.h"
#include "capture/image.h"
#include "capture/jpeg.h"
#include "capture/monitor_source.h"

namespace capture {

// A preview image as "data:image/jpeg;base64,..." (read it with text()). It
// shows the screen, so its memory is zeroed when it is dropped.
using DataUrl = base::SecretBuffer;

// The longest full JPEG that is sent: 8,388,608 bytes less what sealing adds.
inline constexpr std::size_t kMaxJpegBytes = 8'388'608 - 48;
inline constexpr int kImageQuality = 70;
inline constexpr int kThumbnailQuality = 60;
inline constexpr int kPreviewQuality = 70;
inline constexpr std::uint32_t kMonitorBound = 1920;
inline constexpr std::uint32_t kPreviewBound = 640;
inline constexpr int kMaxReductionRounds = 4;

struct CapturedScreenshot {
    std::string id;  // a random version-4 UUID
    base::DateTime captured_at{};
    std::vector<std::uint8_t> image;      // the sealed full JPEG
    std::vector<std::uint8_t> thumbnail;  // the sealed thumbnail JPEG
    std::uint32_t screen_count = 0;
    // One preview per monitor in monitor order, or the error that stopped
    // them; a failed preview does not fail the capture.
    std::expected<std::vector<DataUrl>, CaptureError> screens;
};

// The monitor image (RGBA) fitted within 640 pixels, as a quality-70 JPEG
// data URL. Fails with the encoder's error (EncodeFailed).
[[nodiscard]] std::expected<DataUrl, CaptureError> preview_data_url(
    const Image& monitor, const JpegEncoder& encode = encode_jpeg);

// The composite (RGB) as a quality-70 JPEG of at most kMaxJpegBytes: while it
// is longer, at most four times, the last image is scaled by
// sqrt(kMaxJpegBytes / length) x 0.9 and encoded again. Fails with
// StillTooLarge when the last one is still longer, or with the encoder's
// error.
[[nodiscard]] std::expected<base::SecretBuffer, CaptureError> encode_within_limit(
    const Image& composite, const JpegEncoder& encode = encode_jpeg);

// Takes one screenshot of every monitor of `source`. `public_key` is the
// organization's 32-byte X25519 key. Fails with CaptureFailed when listing or
// a monitor fails (with the platform's text), NoScreen without monitors, then
// with the full image's EncodeFailed or StillTooLarge, its Seal error, the
// thumbnail's EncodeFailed, its Seal error: the first that happened. Never
// with a preview failure. Blocking: meant for a worker thread; it scales and
// encodes on a few short-lived threads of its own and calls `encode` from
// several of them at once (the full image, the thumbnail and the previews),
// `source` from the calling thread only. Throws std::bad_alloc when memory
// runs out.
[[nodiscard]] std::expected<CapturedScreenshot, CaptureError> capture_screenshot(
    base::DateTime captured_at, std::span<const std::uint8_t> public_key, MonitorSource& source,
    const JpegEncoder& encode = encode_jpeg);

}  // namespace capture
