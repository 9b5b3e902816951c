#include "platform/process_memory.h"

#include <malloc.h>

namespace platform {

void return_freed_memory_promptly() noexcept {
    // glibc's starting values; setting them turns off the adjustment.
    constexpr int kLimit = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLimit);
    mallopt(M_TRIM_THRESHOLD, kLimit);
}

}  // namespace platform
