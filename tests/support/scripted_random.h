#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/random.h"

namespace support {

// Answers the given values in turn, then repeats the last one.
class ScriptedRandom final : public base::Random {
  public:
    explicit ScriptedRandom(std::vector<std::uint64_t> values) : values_(std::move(values)) {}
    [[nodiscard]] std::uint64_t next_u64() override {
        const std::uint64_t v = values_.empty() ? 0 : values_[std::min(next_, values_.size() - 1)];
        ++next_;
        return v;
    }
    [[nodiscard]] std::size_t draws() const { return next_; }

  private:
    std::vector<std::uint64_t> values_;
    std::size_t next_ = 0;
};

}  // namespace support
