#include "platform/process_memory.h"

#include <malloc.h>

namespace platform {

void set_up_heap() noexcept {
    // glibc's starting limits; setting them turns their rise off.
    constexpr int kLargeBlock = 128 * 1024;
    // NOLINTBEGIN(concurrency-mt-unsafe): called before any other thread runs
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
    // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace platform
