// Installing a verified package over a copy of a small program, and
// starting the new one with the same arguments.
#include "updates/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "signing.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs `program` in a child through restart_into and answers what it wrote.
std::string output_of_restart(const fs::path& program, const std::vector<std::string>& arguments) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        updates::restart_into(program, arguments);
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

TEST(Install, ReplacesTheExecutableAndStartsTheNewOneWithTheSameArguments) {
    support::TempDir dir;
    const fs::path installed = dir / "agent";
    fs::copy_file(HALYX_TINY_PROGRAM_OLD, installed);
    EXPECT_EQ(output_of_restart(installed, {"agent", "--flag"}), "old --flag\n");

    const std::string package = updates_test::read_file(HALYX_TINY_PROGRAM_NEW);
    ASSERT_TRUE(
        updates::install_package(
            {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()}, installed)
            .has_value());
    EXPECT_EQ(updates_test::read_file(installed), package);
    EXPECT_EQ(output_of_restart(installed, {"agent", "--flag"}), "new --flag\n");
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Install, NothingIsWrittenWhereNoExecutableIsToReplace) {
    support::TempDir dir;
    const std::string package = "new";
    EXPECT_EQ(updates::install_package(
                  {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()},
                  dir / "missing" / "agent")
                  .error(),
              updates::InstallProblem::NotReplaceable);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Install, KnowsTheRunningExecutable) {
    const auto self = updates::running_executable();
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(fs::exists(*self));
}

}  // namespace
