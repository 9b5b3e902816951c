#include "base/random.h"

#include <sodium.h>

#include <stdexcept>

namespace base {

void init_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::uint64_t SodiumRandom::next_u64() {
    std::uint64_t value = 0;
    randombytes_buf(&value, sizeof value);
    return value;
}

}  // namespace base
