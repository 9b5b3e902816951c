#include "base/secret_buffer.h"

#include <sodium.h>

namespace base {

void zero_memory(void* p, std::size_t n) noexcept {
    if (p != nullptr && n != 0) sodium_memzero(p, n);
}

}  // namespace base
