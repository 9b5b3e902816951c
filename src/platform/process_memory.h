#pragma once
// How the process's heap keeps and gives back memory.

namespace platform {

// Sets glibc's heap up for a process that runs for days, sleeps far more
// than it allocates, and makes buffers of a few dozen MiB minutes apart (a
// screenshot):
//   - two arenas, not one per allocating thread up to eight per core, each
//     keeping what its threads freed (two measured a mebibyte less resident);
//   - every block of 128 KiB or more pages of its own, unmapped when freed,
//     and a heap's free end above 128 KiB given back at once. By default
//     both limits rise to the largest block freed so far, so after the first
//     screenshot the next one's buffers come from heaps that keep their pages
//     and the process holds a screenshot's memory between captures.
// To be called before any thread starts; it cannot fail.
void set_up_heap() noexcept;

}  // namespace platform
