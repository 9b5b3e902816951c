#pragma once
// The source of randomness handed to code that draws (capture moments,
// identifiers). The real one is libsodium's generator; tests may script one.
#include <cstdint>
#include <string>

namespace base {

class Random {
  public:
    virtual ~Random() = default;
    [[nodiscard]] virtual std::uint64_t next_u64() = 0;
};

// Cryptographically strong, seeded from the operating system.
class SodiumRandom final : public Random {
  public:
    [[nodiscard]] std::uint64_t next_u64() override;
};

// Must run once before any libsodium call; safe to call again.
void init_sodium();

}  // namespace base
