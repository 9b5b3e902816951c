// WipeFreedMemory and the program's operator new and delete, in a file of
// their own: a program that replaces those operators itself (a test that
// watches blocks as they are freed) links without this file as long as it
// opens no such scope.
#include <malloc.h>
#include <sodium.h>

#include <cstdlib>
#include <new>

#include "base/secret_buffer.h"

namespace base {
namespace {

thread_local int wipe_scopes = 0;

void* allocate(std::size_t n) {
    if (n == 0) n = 1;
    while (true) {
        if (void* p = std::malloc(n)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    if (wipe_scopes > 0) sodium_memzero(p, malloc_usable_size(p));
    std::free(p);
}

}  // namespace

WipeFreedMemory::WipeFreedMemory() noexcept { ++wipe_scopes; }
WipeFreedMemory::~WipeFreedMemory() { --wipe_scopes; }

}  // namespace base

// The program's operator new and delete are malloc and free, as the
// library's are; they are replaced only so that a block freed under a
// WipeFreedMemory scope is zeroed. new is replaced with delete so that a
// checking allocator (AddressSanitizer) sees matching pairs. The aligned
// forms stay the library's.
void* operator new(std::size_t n) { return base::allocate(n); }
void* operator new[](std::size_t n) { return base::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return base::allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
    return operator new(n, tag);
}
void operator delete(void* p) noexcept { base::release(p); }
void operator delete[](void* p) noexcept { base::release(p); }
void operator delete(void* p, std::size_t) noexcept { base::release(p); }
void operator delete[](void* p, std::size_t) noexcept { base::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { base::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { base::release(p); }
