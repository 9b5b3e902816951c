#include "base/secret_buffer.h"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <mutex>

namespace base {
namespace {

constexpr std::size_t kSmallestClass = 256;
constexpr std::size_t kClasses = 9;  // 256 B, 512 B, ... 64 KiB
static_assert(kSmallestClass << (kClasses - 1) == kLockedBlockLimit);
constexpr std::size_t kKeptPerClass = 4;

// The size class of a locked block: a power of two from 256 B, a multiple
// of the largest alignment, so that sodium_malloc, which puts a block
// against the guard page behind it, keeps it aligned for any element type.
std::size_t class_of(std::size_t bytes) {
    std::size_t index = 0;
    while ((kSmallestClass << index) < bytes) ++index;
    return index;
}

// Making a locked block and giving it back cost a mapping of its own, two
// guard pages, mlock and munlock and fresh pages each time, and the HTTPS
// client needs several per request (the token's copy, the body, the answer).
// A block given back is zeroed at once and kept, still locked, for the next
// of its size; a few per class, so that at most about half a mebibyte stays
// locked.
class LockedBlocks {
  public:
    void* take(std::size_t index) {
        {
            const std::scoped_lock lock(mutex_);
            auto& kept = kept_[index];
            if (kept.count != 0) return kept.blocks[--kept.count];
        }
        // sodium_malloc needs the page size that sodium_init finds.
        static const bool ready = sodium_init() >= 0;
        void* block = ready ? sodium_malloc(kSmallestClass << index) : nullptr;
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }

    void give_back(void* block, std::size_t index) noexcept {
        sodium_memzero(block, kSmallestClass << index);
        {
            const std::scoped_lock lock(mutex_);
            auto& kept = kept_[index];
            if (kept.count < kKeptPerClass) {
                kept.blocks[kept.count++] = block;
                return;
            }
        }
        // Unlocks and unmaps its pages.
        sodium_free(block);
    }

  private:
    struct Kept {
        std::array<void*, kKeptPerClass> blocks{};
        std::size_t count = 0;
    };
    std::mutex mutex_;
    std::array<Kept, kClasses> kept_{};
};

// Never destroyed: blocks are given back by objects that outlive main.
LockedBlocks& locked_blocks() {
    static auto* blocks = new LockedBlocks;
    return *blocks;
}

}  // namespace

void zero_memory(void* p, std::size_t n) noexcept {
    if (p != nullptr && n != 0) sodium_memzero(p, n);
}

void* allocate_secret(std::size_t bytes) {
    if (bytes > kLockedBlockLimit) return ::operator new(bytes);
    return locked_blocks().take(class_of(bytes));
}

void release_secret(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes > kLockedBlockLimit) {
        sodium_memzero(block, bytes);
        ::operator delete(block, bytes);
        return;
    }
    locked_blocks().give_back(block, class_of(bytes));
}

}  // namespace base
