#pragma once
// Why one screenshot could not be taken, with the text the member sees.
#include <optional>
#include <string>

#include "base/sealed_box.h"
#include "capture/monitor_source.h"

namespace capture {

class CaptureError {
  public:
    enum class Kind { NoScreen, CaptureFailed, EncodeFailed, StillTooLarge, Seal };

    static CaptureError no_screen() { return CaptureError(Kind::NoScreen, {}, {}); }
    // `monitor` is the capture platform's own account of what went wrong.
    static CaptureError capture_failed(MonitorError monitor) {
        return CaptureError(Kind::CaptureFailed, monitor, {});
    }
    static CaptureError encode_failed() { return CaptureError(Kind::EncodeFailed, {}, {}); }
    static CaptureError still_too_large() { return CaptureError(Kind::StillTooLarge, {}, {}); }
    static CaptureError seal(base::SealError error) { return CaptureError(Kind::Seal, {}, error); }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::optional<base::SealError> seal_error() const { return seal_; }
    [[nodiscard]] std::string user_text() const;
    [[nodiscard]] std::string debug_text() const;
    bool operator==(const CaptureError&) const = default;

  private:
    CaptureError(Kind kind, std::optional<MonitorError> monitor,
                 std::optional<base::SealError> seal)
        : kind_(kind), monitor_(monitor), seal_(seal) {}
    Kind kind_;
    std::optional<MonitorError> monitor_;
    std::optional<base::SealError> seal_;
};

}  // namespace capture
