#pragma once
// What a forked child writes to its standard output before it ends: for
// the restart, which replaces the calling process and so can only be
// watched from outside.
#include <functional>
#include <string>

namespace updates_test {

// Runs `in_child` in a child whose standard output is a pipe, and answers
// what came through the pipe. The child ends with 127 should `in_child`
// return.
[[nodiscard]] std::string output_of_child(const std::function<void()>& in_child);

}  // namespace updates_test
