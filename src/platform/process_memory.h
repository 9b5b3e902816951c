#pragma once
// How the process's heap gives memory back to the system.

namespace platform {

// From now on every heap block of 128 KiB or more is pages of its own,
// unmapped when it is freed, and a heap whose free end passes 128 KiB gives
// that end back at once. glibc's default raises both limits to the largest
// block freed so far, so that after the first screenshot (buffers of a few
// dozen MiB, minutes apart) the next ones are served from heaps that keep
// their pages: the process would hold a screenshot's memory between
// captures. Called once, early in main; it cannot fail.
void return_freed_memory_promptly() noexcept;

}  // namespace platform
