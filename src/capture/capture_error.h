#pragma once
// Why one screenshot could not be taken, with the text the member sees.
#include <optional>
#include <string>

#include "base/sealed_box.h"

namespace capture {

class CaptureError {
  public:
    enum class Kind { NoScreen, CaptureFailed, EncodeFailed, StillTooLarge, Seal };

    static CaptureError no_screen() { return CaptureError(Kind::NoScreen, {}, {}); }
    // `platform_text` is the capture platform's own account of what went wrong.
    static CaptureError capture_failed(std::string platform_text) {
        return CaptureError(Kind::CaptureFailed, std::move(platform_text), {});
    }
    static CaptureError encode_failed() { return CaptureError(Kind::EncodeFailed, {}, {}); }
    static CaptureError still_too_large() { return CaptureError(Kind::StillTooLarge, {}, {}); }
    static CaptureError seal(base::SealError error) { return CaptureError(Kind::Seal, {}, error); }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& platform_text() const { return platform_text_; }
    [[nodiscard]] std::optional<base::SealError> seal_error() const { return seal_; }
    [[nodiscard]] std::string user_text() const;
    [[nodiscard]] std::string debug_text() const;
    bool operator==(const CaptureError&) const = default;

  private:
    CaptureError(Kind kind, std::string platform_text, std::optional<base::SealError> seal)
        : kind_(kind), platform_text_(std::move(platform_text)), seal_(seal) {}
    Kind kind_;
    std::string platform_text_;
    std::optional<base::SealError> seal_;
};

// The member's text of a capture failure (the same as user_text()).
[[nodiscard]] inline std::string capture_error_text(const CaptureError& error) {
    return error.user_text();
}

}  // namespace capture
