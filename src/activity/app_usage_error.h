#pragma once
// The error of building the sealed application-usage summary of an entry.
#include <optional>
#include <string>

#include "base/sealed_box.h"

namespace activity {

class AppUsageError {
  public:
    enum class Kind { Crypto, Encoding, TooLarge };
    static AppUsageError crypto(base::SealError seal) { return AppUsageError(Kind::Crypto, seal); }
    static AppUsageError encoding() { return AppUsageError(Kind::Encoding, {}); }
    static AppUsageError too_large() { return AppUsageError(Kind::TooLarge, {}); }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::optional<base::SealError> seal() const { return seal_; }
    [[nodiscard]] std::string user_text() const;
    [[nodiscard]] std::string debug_text() const;
    bool operator==(const AppUsageError&) const = default;

  private:
    AppUsageError(Kind kind, std::optional<base::SealError> seal) : kind_(kind), seal_(seal) {}
    Kind kind_;
    std::optional<base::SealError> seal_;
};

}  // namespace activity
