#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::InstanceLockError;
using platform::try_lock_instance;
using Kind = InstanceLockError::Kind;

void expect_held_by_other(const fs::path& data_dir) {
    const auto second = try_lock_instance(data_dir);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, Kind::HeldByOther) << second.error().debug_text();
}

TEST(InstanceLock, ASecondOpenInTheSameProcessIsRefusedUntilTheFirstGoes) {
    support::TempDir temp;
    std::optional<platform::InstanceLockFile> held;
    {
        auto first = try_lock_instance(temp.path());
        ASSERT_TRUE(first) << first.error().debug_text();
        expect_held_by_other(temp.path());
        held.emplace(std::move(*first));
    }
    // The moved-from handle is gone; the lock moved with the descriptor.
    expect_held_by_other(temp.path());
    held.reset();
    EXPECT_TRUE(try_lock_instance(temp.path()));
}

TEST(InstanceLock, ALockHeldByAnotherProcessIsReportedAndEndsWithIt) {
    support::TempDir temp;
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const auto lock = try_lock_instance(temp.path());
        const char state = lock ? 'L' : 'F';
        if (::write(ready[1], &state, 1) != 1) ::_exit(2);
        char ignored;
        // Holds the lock until the parent closes its end.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    EXPECT_EQ(state, 'L');

    expect_held_by_other(temp.path());

    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(try_lock_instance(temp.path()));
}

// The agent launches other programs (the browser); if they inherited the
// descriptor, they would keep the lock after the agent ended.
TEST(InstanceLock, AProgramStartedWhileLockedDoesNotKeepTheLock) {
    support::TempDir temp;
    std::optional<platform::InstanceLockFile> lock;
    {
        auto got = try_lock_instance(temp.path());
        ASSERT_TRUE(got) << got.error().debug_text();
        lock.emplace(std::move(*got));
    }

    // cat runs until its standard input closes.
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    pid_t child = 0;
    char cat[] = "cat";
    char* argv[] = {cat, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "cat", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    lock.reset();
    const auto again = try_lock_instance(temp.path());
    EXPECT_TRUE(again) << again.error().debug_text();

    ::close(input[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST(InstanceLock, CreatesTheFoldersAndAPrivateFile) {
    support::TempDir temp;
    const auto data_dir = temp / "share" / "app.quenmarlo.agent";
    const auto lock = try_lock_instance(data_dir);
    ASSERT_TRUE(lock) << lock.error().debug_text();
    struct stat info{};
    ASSERT_EQ(::stat((data_dir / "instance.lock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(InstanceLock, AnExistingFileIsNeitherTruncatedNorRewritten) {
    support::TempDir temp;
    std::ofstream(temp / "instance.lock") << "left by an earlier agent";
    {
        const auto lock = try_lock_instance(temp.path());
        ASSERT_TRUE(lock) << lock.error().debug_text();
        EXPECT_EQ(support::read_text(temp / "instance.lock"), "left by an earlier agent");
    }
    EXPECT_EQ(support::read_text(temp / "instance.lock"), "left by an earlier agent");
}

TEST(InstanceLock, FailuresCarryTheirKindAndTheSystemError) {
    support::TempDir temp;
    std::ofstream(temp / "file") << "x";
    fs::create_directories(temp / "data" / "instance.lock");
    struct Case {
        const char* name;
        fs::path data_dir;
        Kind kind;
        std::errc error;
    };
    const Case cases[] = {
        {"a file where the data folder should be", temp / "file" / "data", Kind::FolderUnavailable,
         std::errc::not_a_directory},
        {"a folder named instance.lock", temp / "data", Kind::Unopened, std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = try_lock_instance(c.data_dir);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, c.kind) << got.error().debug_text();
        EXPECT_EQ(got.error().error, c.error) << got.error().debug_text();
    }
}

TEST(InstanceLock, OnlyAHeldLockIsRetriedAndOnlyForTenWholeSeconds) {
    using platform::LockDecision;
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        Kind kind;
        base::Duration elapsed;
        LockDecision decision;
    };
    const Case cases[] = {
        {Kind::HeldByOther, seconds(0), LockDecision::Retry},
        {Kind::HeldByOther, milliseconds(9'999), LockDecision::Retry},
        {Kind::HeldByOther, seconds(10) - microseconds(1), LockDecision::Retry},
        {Kind::HeldByOther, seconds(10), LockDecision::Taken},
        {Kind::HeldByOther, seconds(3600), LockDecision::Taken},
        // A clock set back counts as no time passed.
        {Kind::HeldByOther, seconds(-30), LockDecision::Retry},
        {Kind::FolderUnavailable, seconds(0), LockDecision::Fail},
        {Kind::Unopened, seconds(0), LockDecision::Fail},
        {Kind::Unavailable, seconds(0), LockDecision::Fail},
        {Kind::Unavailable, seconds(20), LockDecision::Fail},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::after_failed_lock(c.kind, c.elapsed), c.decision)
            << static_cast<int>(c.kind) << " after " << c.elapsed.count() << " us";
    }
}

}  // namespace
