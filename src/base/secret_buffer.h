#pragma once
// Memory for secrets (tokens, plain screenshot and usage buffers).
//
// Every allocation a SecretBuffer ever makes is overwritten with zeros by
// libsodium before it is given back, including the ones left behind when
// the buffer grows, so no copy of the secret outlives it.
//
// Blocks of up to kLockedBlockLimit bytes (tokens, passwords and the small
// bodies that carry them) come from sodium_malloc: pages of their own
// between guard pages, locked so that they are never swapped out, and left
// out of core dumps; one given back is zeroed and a few of each size are
// kept, still locked, for the next secret of that size. Larger blocks
// (screenshots, update packages) come from the heap: locking them would
// soon pass the process's locked-memory limit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <vector>

namespace base {

inline constexpr std::size_t kLockedBlockLimit = 64u * 1024u;

// A block for secret bytes, and its release (zeroed first); the size given
// back must be the size asked for.
[[nodiscard]] void* allocate_secret(std::size_t bytes);
void release_secret(void* block, std::size_t bytes) noexcept;

template <class T>
struct ZeroingAllocator {
    using value_type = T;
    ZeroingAllocator() = default;
    template <class U>
    ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocate_secret(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { release_secret(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const ZeroingAllocator<U>&) const noexcept {
        return true;
    }
};

void zero_memory(void* p, std::size_t n) noexcept;

// While one of these lives on a thread, every block the thread gives back
// through operator delete is zeroed first, spare bytes included. Parsing
// text that holds a secret copies it into buffers of the parser's own
// (nlohmann's lexer keeps the current token twice) that no caller can
// reach; under this scope those copies die wiped with everything else the
// parse freed. Scopes nest; they cost nothing while none is open.
class WipeFreedMemory {
  public:
    WipeFreedMemory() noexcept;
    ~WipeFreedMemory();
    WipeFreedMemory(const WipeFreedMemory&) = delete;
    WipeFreedMemory& operator=(const WipeFreedMemory&) = delete;
};

class SecretBuffer {
  public:
    SecretBuffer() = default;
    explicit SecretBuffer(std::size_t reserve) { bytes_.reserve(reserve); }
    explicit SecretBuffer(std::string_view text) : bytes_(text.begin(), text.end()) {}
    explicit SecretBuffer(std::span<const std::uint8_t> bytes)
        : bytes_(bytes.begin(), bytes.end()) {}

    // Growing later moves the bytes, wiping the old allocation; reserving the
    // expected size first saves those moves.
    void reserve(std::size_t size) { bytes_.reserve(size); }
    void append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    void append(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    // Reserving first makes a growing buffer's allocation exactly its size; it
    // also keeps GCC 12 at -O3 from warning of a fill past its end.
    void resize(std::size_t size, std::uint8_t fill = 0) {
        bytes_.reserve(size);
        bytes_.resize(size, fill);
    }

    [[nodiscard]] std::uint8_t* data() { return bytes_.data(); }
    [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::size_t capacity() const { return bytes_.capacity(); }
    [[nodiscard]] bool empty() const { return bytes_.empty(); }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }
    [[nodiscard]] std::string_view text() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

  private:
    std::vector<std::uint8_t, ZeroingAllocator<std::uint8_t>> bytes_;
};

}  // namespace base
