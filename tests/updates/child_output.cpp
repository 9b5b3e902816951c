#include "child_output.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace updates_test {

std::string output_of_child(const std::function<void()>& in_child) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        in_child();
        _exit(127);
    }
    close(pipe_ends[1]);
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

}  // namespace updates_test
