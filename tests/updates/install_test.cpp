// Installing a verified package over a copy of a small program, and
// starting the new one with the same arguments.
#include "updates/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_output.h"
#include "signing.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs `program` in a child through restart_into and answers what it wrote.
std::string output_of_restart(const fs::path& program, const std::vector<std::string>& arguments) {
    return updates_test::output_of_child([&] { updates::restart_into(program, arguments); });
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class Install : public testing::Test {
  protected:
    void SetUp() override { fs::copy_file(HALYX_TINY_PROGRAM_OLD, installed_); }

    // Installs `package` with a good signature of it for 0.6.9, or with
    // the signature of `signed_bytes` when given.
    std::expected<void, updates::InstallProblem> install(
        const std::string& package, const std::optional<std::string>& signed_bytes = {}) {
        const std::string signature = signer_.sign(signed_bytes.value_or(package), "version:0.6.9");
        return updates::install_package({bytes_of(package), signature, "0.6.9"}, key_, installed_);
    }

    support::TempDir dir_;
    const fs::path installed_ = dir_ / "agent";
    updates_test::SigningKey signer_;
    const updates::MinisignKey key_ = *updates::parse_minisign_key(signer_.public_key());
};

TEST_F(Install, ReplacesTheExecutableAndStartsTheNewOneWithTheSameArguments) {
    EXPECT_EQ(output_of_restart(installed_, {"agent", "--flag"}), "old --flag\n");

    const std::string package = updates_test::read_file(HALYX_TINY_PROGRAM_NEW);
    ASSERT_TRUE(install(package).has_value());
    EXPECT_EQ(updates_test::read_file(installed_), package);
    EXPECT_EQ(output_of_restart(installed_, {"agent", "--flag"}), "new --flag\n");
    // Nothing is left beside it.
    EXPECT_EQ(entries_in(dir_.path()), 1U);
}

TEST_F(Install, TheNewExecutableKeepsTheModeOfTheOldOne) {
    // A shared installation runs for every user; a private one stays private.
    for (const mode_t mode : {0755, 0750, 0700}) {
        ASSERT_EQ(chmod(installed_.c_str(), mode), 0);
        ASSERT_TRUE(install(updates_test::read_file(HALYX_TINY_PROGRAM_NEW)).has_value());
        struct stat after{};
        ASSERT_EQ(stat(installed_.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
    }
}

TEST_F(Install, BytesThatNoLongerMatchTheirSignatureAreNotInstalled) {
    const std::string package = updates_test::read_file(HALYX_TINY_PROGRAM_NEW);
    std::string changed = package;
    changed[changed.size() / 2] ^= 1;
    EXPECT_EQ(install(changed, package).error(), updates::InstallProblem::SignatureRejected);
    EXPECT_EQ(output_of_restart(installed_, {"agent"}), "old\n");
    EXPECT_EQ(entries_in(dir_.path()), 1U);
}

TEST_F(Install, NothingIsWrittenWhereNoExecutableIsToReplace) {
    support::TempDir empty;
    const std::string package = "new";
    const std::string signature = signer_.sign(package, "version:0.6.9");
    EXPECT_EQ(updates::install_package({bytes_of(package), signature, "0.6.9"}, key_,
                                       empty / "missing" / "agent")
                  .error(),
              updates::InstallProblem::NotReplaceable);
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST_F(Install, WhatAnInterruptedInstallationLeftIsRemovedAndNothingElse) {
    const std::vector<std::string> left_over = {".agent.update-1", ".agent.update-3735928559"};
    const std::vector<std::string> kept = {".agent.update-", ".agent.update-12x", ".other.update-7",
                                           "agent.update-7", "notes.txt"};
    for (const auto& name : left_over) updates_test::write_file(dir_ / name, "half a build");
    for (const auto& name : kept) updates_test::write_file(dir_ / name, "someone's");
    // A link of that name is never followed: what it points to stays.
    fs::create_directory(dir_ / "elsewhere");
    updates_test::write_file(dir_ / "elsewhere" / "target", "kept");
    fs::create_symlink(dir_ / "elsewhere" / "target", dir_ / ".agent.update-9");

    updates::remove_left_over_updates(installed_);

    for (const auto& name : left_over) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    EXPECT_EQ(updates_test::read_file(dir_ / "elsewhere" / "target"), "kept");
    EXPECT_EQ(output_of_restart(installed_, {"agent"}), "old\n");
}

TEST_F(Install, KnowsTheRunningExecutable) {
    const auto self = updates::running_executable();
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(fs::exists(*self));
}

}  // namespace
