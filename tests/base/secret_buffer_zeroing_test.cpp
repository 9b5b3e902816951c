// Whether secret bytes are really overwritten before their memory goes back
// to the heap. Reading a block after it was freed would be undefined, so this
// program replaces the global operator new and delete (which the language
// allows) and looks at one chosen block while it is still allocated, inside
// operator delete, just before handing it to free(). That replacement covers
// the whole program, which is why these cases run on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "base/secret_buffer.h"

namespace {

enum class Seen { NotFreed, FreedZeroed, FreedWithData };

std::ostream& operator<<(std::ostream& out, Seen seen) {
    switch (seen) {
        case Seen::NotFreed:
            return out << "not freed";
        case Seen::FreedZeroed:
            return out << "freed zeroed";
        case Seen::FreedWithData:
            return out << "freed with data left in it";
    }
    return out;
}

std::atomic<const void*> g_watched{nullptr};
std::atomic<std::size_t> g_watched_size{0};
std::atomic<Seen> g_seen{Seen::NotFreed};

// Only the next free of the block is of interest: once freed, its address
// may be handed out again for something else.
void watch(const void* block, std::size_t size) {
    g_seen = Seen::NotFreed;
    g_watched_size = size;
    g_watched = block;
}

void inspect_before_free(void* block) noexcept {
    const void* expected = block;
    if (block == nullptr || !g_watched.compare_exchange_strong(expected, nullptr)) return;
    const auto* bytes = static_cast<const unsigned char*>(block);
    const bool zeroed =
        std::all_of(bytes, bytes + g_watched_size.load(), [](unsigned char b) { return b == 0; });
    g_seen = zeroed ? Seen::FreedZeroed : Seen::FreedWithData;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    inspect_before_free(block);
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
    inspect_before_free(block);
    std::free(block);
}

namespace {

// Small blocks come from sodium_malloc, which zeroes them on its own and
// never reaches operator delete; these cases watch the heap's blocks.
constexpr std::size_t kHeapBlock = base::kLockedBlockLimit + 256;

TEST(ZeroingAllocator, ZeroesABlockBeforeGivingItBack) {
    base::ZeroingAllocator<std::uint8_t> allocator;
    constexpr std::size_t kSize = kHeapBlock;
    std::uint8_t* block = allocator.allocate(kSize);
    std::fill(block, block + kSize, std::uint8_t{0xa5});

    watch(block, kSize);
    allocator.deallocate(block, kSize);
    EXPECT_EQ(g_seen.load(), Seen::FreedZeroed);
}

TEST(ZeroingAllocator, ZeroesEveryElementOfAWiderType) {
    base::ZeroingAllocator<std::uint64_t> allocator;
    constexpr std::size_t kCount = kHeapBlock / sizeof(std::uint64_t);
    std::uint64_t* block = allocator.allocate(kCount);
    std::fill(block, block + kCount, ~std::uint64_t{0});

    watch(block, kCount * sizeof(std::uint64_t));
    allocator.deallocate(block, kCount);
    EXPECT_EQ(g_seen.load(), Seen::FreedZeroed);
}

TEST(SecretBufferZeroing, TheBlockLeftBehindByGrowthIsZeroed) {
    const std::string token = "refresh-token-0123456789abcdef" + std::string(kHeapBlock, 't');
    base::SecretBuffer buffer{std::string_view(token)};
    const std::string more(buffer.capacity() * 4, 's');

    watch(buffer.data(), buffer.capacity());
    buffer.append(more);
    EXPECT_EQ(g_seen.load(), Seen::FreedZeroed);
}

TEST(SecretBufferZeroing, TheSpareCapacityIsZeroedTooWhenTheBufferGoes) {
    // Shrinking leaves the secret in the capacity the buffer keeps.
    auto buffer = std::make_unique<base::SecretBuffer>(kHeapBlock);
    buffer->resize(kHeapBlock, 0x73);
    buffer->resize(8);

    watch(buffer->data(), buffer->capacity());
    buffer.reset();
    EXPECT_EQ(g_seen.load(), Seen::FreedZeroed);
}

}  // namespace
