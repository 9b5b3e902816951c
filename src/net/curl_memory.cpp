#include "net/curl_memory.h"

#include <curl/curl.h>
#include <malloc.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace net {
namespace {

void wiping_free(void* block) {
    if (block == nullptr) return;
    sodium_memzero(block, malloc_usable_size(block));
    std::free(block);
}

void* plain_malloc(std::size_t size) { return std::malloc(size); }

void* plain_calloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }

// realloc may move the bytes and free the old block unwiped, so a move is
// done here.
void* wiping_realloc(void* block, std::size_t size) {
    if (block == nullptr) return std::malloc(size);
    if (size == 0) {
        wiping_free(block);
        return nullptr;
    }
    const std::size_t old_size = malloc_usable_size(block);
    if (size <= old_size) return block;
    void* moved = std::malloc(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, old_size);
    wiping_free(block);
    return moved;
}

char* plain_strdup(const char* text) {
    const std::size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

}  // namespace

void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init_mem(CURL_GLOBAL_DEFAULT, plain_malloc, wiping_free, wiping_realloc,
                             plain_strdup, plain_calloc);
    });
}

}  // namespace net
