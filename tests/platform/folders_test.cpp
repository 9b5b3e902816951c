#include "platform/folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Variables = std::map<std::string, std::string>;

platform::Environment environment(Variables variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

struct FolderCase {
    const char* name;
    Variables variables;
    // A path, or the expected failure text when it starts with '!'.
    std::string data;
    std::string log;
};

void expect_folder(const std::expected<fs::path, platform::FolderError>& got,
                   const std::string& want, const char* which) {
    if (want.front() == '!') {
        ASSERT_FALSE(got) << which << " " << *got;
        EXPECT_EQ(got.error().user_text(), want.substr(1)) << which;
    } else {
        ASSERT_TRUE(got) << which << " " << got.error().user_text();
        EXPECT_EQ(*got, fs::path(want)) << which;
    }
}

TEST(Folders, DataAndLogFoldersFollowTheXdgRules) {
    const FolderCase cases[] = {
        {"xdg values win over HOME",
         {{"XDG_DATA_HOME", "/x/data"}, {"XDG_STATE_HOME", "/x/state"}, {"HOME", "/home/u"}},
         "/x/data/app.quenmarlo.agent",
         "/x/state/app.quenmarlo.agent"},
        {"HOME alone",
         {{"HOME", "/home/u"}},
         "/home/u/.local/share/app.quenmarlo.agent",
         "/home/u/.local/state/app.quenmarlo.agent"},
        {"relative xdg values are ignored",
         {{"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "./state"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/app.quenmarlo.agent",
         "/home/u/.local/state/app.quenmarlo.agent"},
        {"empty xdg values are ignored",
         {{"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", ""}, {"HOME", "/home/u"}},
         "/home/u/.local/share/app.quenmarlo.agent",
         "/home/u/.local/state/app.quenmarlo.agent"},
        {"xdg values without HOME",
         {{"XDG_DATA_HOME", "/x/data"}, {"XDG_STATE_HOME", "/x/state"}},
         "/x/data/app.quenmarlo.agent",
         "/x/state/app.quenmarlo.agent"},
        {"one xdg value, the other from HOME",
         {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}},
         "/x/data/app.quenmarlo.agent",
         "/home/u/.local/state/app.quenmarlo.agent"},
        {"nothing set",
         {},
         "!neither XDG_DATA_HOME nor HOME is set to an absolute path",
         "!neither XDG_STATE_HOME nor HOME is set to an absolute path"},
        {"only a relative HOME",
         {{"HOME", "home/u"}, {"XDG_DATA_HOME", "rel"}},
         "!neither XDG_DATA_HOME nor HOME is set to an absolute path",
         "!neither XDG_STATE_HOME nor HOME is set to an absolute path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto env = environment(c.variables);
        expect_folder(platform::data_dir(env), c.data, "data");
        expect_folder(platform::log_dir(env), c.log, "log");
    }
}

TEST(Folders, RuntimeFolderIsXdgRuntimeDirWhenAbsolute) {
    const auto got = platform::runtime_dir(environment({{"XDG_RUNTIME_DIR", "/run/user/1000"}}));
    ASSERT_TRUE(got) << got.error().user_text();
    EXPECT_EQ(*got, fs::path("/run/user/1000"));
}

TEST(Folders, RuntimeFolderFallsBackToAPrivateFolderOfOurUid) {
    support::TempDir temp;
    const auto expected = temp / ("quenmarlo-runtime-" + std::to_string(::geteuid()));
    for (const char* runtime : {"", "relative/run"}) {
        SCOPED_TRACE(runtime);
        const auto got = platform::runtime_dir(
            environment({{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", temp.path().string()}}));
        ASSERT_TRUE(got) << got.error().user_text();
        EXPECT_EQ(*got, expected);
        EXPECT_TRUE(fs::is_directory(expected));
        EXPECT_EQ(mode_of(expected), 0700u);
    }
}

TEST(Folders, RuntimeFallbackRefusesAPlantedSymlink) {
    support::TempDir temp;
    fs::create_directory(temp / "elsewhere");
    fs::create_directory_symlink(temp / "elsewhere",
                                 temp / ("quenmarlo-runtime-" + std::to_string(::geteuid())));
    const auto got = platform::runtime_dir(environment({{"TMPDIR", temp.path().string()}}));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().user_text().find("is a symbolic link"), std::string::npos)
        << got.error().user_text();
}

TEST(PrivateFolder, CreatesAMissingFolderWithMode0700) {
    support::TempDir temp;
    ASSERT_TRUE(platform::ensure_private_folder(temp / "run"));
    EXPECT_EQ(mode_of(temp / "run"), 0700u);
}

TEST(PrivateFolder, TightensAnExistingFolderOfOursAndKeepsItsContent) {
    support::TempDir temp;
    fs::create_directory(temp / "run");
    std::ofstream(temp / "run" / "keep") << "x";
    ASSERT_EQ(::chmod((temp / "run").c_str(), 0755), 0);
    ASSERT_TRUE(platform::ensure_private_folder(temp / "run"));
    EXPECT_EQ(mode_of(temp / "run"), 0700u);
    EXPECT_TRUE(fs::exists(temp / "run" / "keep"));
}

TEST(PrivateFolder, RefusesWhatIsNotAPlainFolderOfOurs) {
    support::TempDir temp;
    fs::create_directory(temp / "target");
    ASSERT_EQ(::chmod((temp / "target").c_str(), 0755), 0);
    fs::create_directory_symlink(temp / "target", temp / "link");
    std::ofstream(temp / "file") << "x";

    using Check = std::expected<void, platform::FolderError> (*)(const fs::path&);
    const Check ensure = &platform::ensure_private_folder;
    const Check make = &platform::make_private_folder;
    struct Case {
        Check check;
        fs::path path;
        std::string reason;
        fs::path named;  // the path the text names
    };
    const Case cases[] = {
        {ensure, temp / "link", "is a symbolic link", temp / "link"},
        {ensure, temp / "file", "is not a folder", temp / "file"},
        {ensure, temp / "missing-parent" / "run", "cannot create", temp / "missing-parent" / "run"},
        // The data and log folders differ only in that missing parents are made.
        {make, temp / "link", "is a symbolic link", temp / "link"},
        // A trailing slash would make the system follow the link.
        {make, temp / "link" / "", "is a symbolic link", temp / "link"},
        {make, temp / "file", "is not a folder", temp / "file"},
        {make, temp / "file" / "below", "cannot create", temp / "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto got = c.check(c.path);
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().user_text().find(c.reason), std::string::npos)
            << got.error().user_text();
        EXPECT_NE(got.error().user_text().find(c.named.string()), std::string::npos)
            << got.error().user_text();
    }
    // The folder behind the link was not touched.
    EXPECT_EQ(mode_of(temp / "target"), 0755u);
}

TEST(PrivateFolder, RefusesAFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    support::TempDir temp;
    fs::create_directory(temp / "theirs");
    ASSERT_EQ(::chown((temp / "theirs").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((temp / "theirs").c_str(), 0755), 0);
    const auto got = platform::ensure_private_folder(temp / "theirs");
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().user_text().find("belongs to uid 65534"), std::string::npos)
        << got.error().user_text();
    // A data or log folder of another user is refused the same way.
    const auto made = platform::make_private_folder(temp / "theirs");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, platform::FolderError::Kind::OtherOwner);
    EXPECT_EQ(made.error().user_text(), (temp / "theirs").string() + " belongs to uid 65534");
    EXPECT_EQ(mode_of(temp / "theirs"), 0755u);
}

// The web engine, an earlier version or the member may have made the data or
// log folder first, with the default mode.
TEST(MakePrivateFolder, WhoeverMadeTheFolderFirstItEndsUp0700WithItsContent) {
    support::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const auto made_before = temp / "share" / "app.quenmarlo.agent";
    fs::create_directories(made_before / "storage");
    std::ofstream(made_before / "agent.sqlite3") << "x";
    for (const auto& level : {temp / "share", made_before})
        ASSERT_EQ(::chmod(level.c_str(), 0755), 0);
    const auto missing = temp / "state" / "deeper" / "app.quenmarlo.agent";

    for (const auto& folder : {made_before, missing}) {
        SCOPED_TRACE(folder);
        const auto got = platform::make_private_folder(folder);
        ASSERT_TRUE(got) << got.error().user_text();
        EXPECT_EQ(mode_of(folder), 0700u);
    }
    EXPECT_TRUE(fs::exists(made_before / "agent.sqlite3"));
    EXPECT_TRUE(fs::is_directory(made_before / "storage"));
    // Existing parents are the member's and stay as they are; missing ones
    // are made private.
    EXPECT_EQ(mode_of(temp / "share"), 0755u);
    EXPECT_EQ(mode_of(temp.path()), 0755u);
    EXPECT_EQ(mode_of(temp / "state"), 0700u);
    EXPECT_EQ(mode_of(temp / "state" / "deeper"), 0700u);
}

TEST(NewFiles, AreOnlyTheUsersOnceTheyAreKeptPrivate) {
    support::TempDir temp;
    const mode_t before = platform::keep_new_files_private();
    const int fd = ::open((temp / "agent.sqlite3").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    const int made = ::mkdir((temp / "folder").c_str(), 0777);
    EXPECT_EQ(platform::keep_new_files_private(), 077u);
    ::umask(before);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(mode_of(temp / "agent.sqlite3"), 0600u);
    EXPECT_EQ(mode_of(temp / "folder"), 0700u);
}

TEST(CreateFolders, CreatesEveryMissingLevelPrivatelyAndLeavesExistingOnes) {
    support::TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const auto deep = temp / "a" / "b" / "c";
    EXPECT_FALSE(platform::create_folders(deep));
    for (const auto& level : {temp / "a", temp / "a" / "b", deep}) {
        EXPECT_EQ(mode_of(level), 0700u) << level;
    }
    EXPECT_EQ(mode_of(temp.path()), 0755u);
    // Again, with everything in place: still no error.
    EXPECT_FALSE(platform::create_folders(deep));
    EXPECT_FALSE(platform::create_folders(temp / "a" / "b" / "d" / ""));
    EXPECT_TRUE(fs::is_directory(temp / "a" / "b" / "d"));
}

TEST(CreateFolders, AFileInTheWayIsNotAFolder) {
    support::TempDir temp;
    std::ofstream(temp / "file") << "x";
    for (const auto& path : {temp / "file", temp / "file" / "below"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(platform::create_folders(path), std::errc::not_a_directory);
    }
}

}  // namespace
