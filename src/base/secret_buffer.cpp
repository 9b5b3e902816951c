#include "base/secret_buffer.h"

#include <sodium.h>

#include <cstddef>

namespace base {
namespace {

// sodium_malloc puts a block against the guard page behind it; a size that
// is a multiple of the largest alignment keeps the block aligned for any
// element type.
std::size_t locked_size(std::size_t bytes) {
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    return bytes == 0 ? kAlign : (bytes + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

void zero_memory(void* p, std::size_t n) noexcept {
    if (p != nullptr && n != 0) sodium_memzero(p, n);
}

void* allocate_secret(std::size_t bytes) {
    if (bytes > kLockedBlockLimit) return ::operator new(bytes);
    // sodium_malloc needs the page size that sodium_init finds.
    static const bool ready = sodium_init() >= 0;
    void* block = ready ? sodium_malloc(locked_size(bytes)) : nullptr;
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void release_secret(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes > kLockedBlockLimit) {
        sodium_memzero(block, bytes);
        ::operator delete(block, bytes);
        return;
    }
    // Zeroes the block and unlocks and unmaps its pages.
    sodium_free(block);
}

}  // namespace base
