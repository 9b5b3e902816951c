// Update rounds on a fake clock against the fake server, which offers a
// package signed at test time with the real minisign command.
#include "updates/round.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "signing.h"
#include "support/fake_clock.h"
#include "support/fake_server.h"
#include "support/temp_dir.h"

namespace {

using engine::UpdateReadiness;
using nlohmann::json;

// Thrown by the recording host in place of a real restart, which would
// never return.
struct Restarted {};

class RecordingHost : public updates::UpdateHost {
  public:
    std::optional<std::string> server;
    bool popover_shown = false;
    bool can_install = true;
    bool installing = false;
    std::vector<UpdateReadiness> readiness;
    std::vector<std::string> failures;
    int status_changes = 0;
    std::vector<std::filesystem::path> restarts;

    std::expected<std::optional<std::string>, engine::EngineError> enrolled_server() override {
        return server;
    }
    std::expected<void, engine::EngineError> set_readiness(UpdateReadiness value) override {
        readiness.push_back(value);
        return {};
    }
    bool popover_visible() override { return popover_shown; }
    std::expected<bool, engine::EngineError> begin_installing() override {
        if (!can_install || installing) return false;
        installing = true;
        return true;
    }
    void clear_installing() override { installing = false; }
    void report_failure(std::string_view code) override { failures.emplace_back(code); }
    void status_changed() override { ++status_changes; }
    void restart(const std::filesystem::path& executable) override {
        restarts.push_back(executable);
        if (restart_succeeds) throw Restarted{};
    }
    bool restart_succeeds = true;
};

class UpdateRound : public testing::Test {
  protected:
    void SetUp() override {
        host_.server = server_.origin();
        updates_test::write_file(executable_, "running build");
        config_.key = *updates::parse_minisign_key(signer_.public_key());
        config_.running_version = "0.6.8";
        config_.executable = executable_;
        config_.fetch = {.ca_pem = server_.ca_pem()};
        config_.limits = {.largest = 1'000'000, .deadline = std::chrono::seconds(20)};
    }

    // Offers `package` as `version`, signed with `signature` (by default a
    // good one for that version).
    void offer(const std::string& version, const std::string& package,
               std::optional<std::string> signature = std::nullopt,
               std::string path = "/downloads/halyx") {
        server_.answer("GET", "/downloads/latest.json",
                       {.body = json{{"version", version},
                                     {"url", server_.origin() + path},
                                     {"signature", signature.value_or(signer_.sign(
                                                       package, "version:" + version))},
                                     {"size", package.size()}}
                                    .dump()});
        server_.answer("GET", path, {.body = package});
    }
    std::expected<void, engine::EngineError> round() {
        return updates::run_update_round(schedule_, host_, config_, clock_);
    }
    std::size_t manifest_requests() const {
        return server_.requests_to("/downloads/latest.json").size();
    }
    std::size_t downloads() const { return server_.requests_to("/downloads/halyx").size(); }

    support::FakeServer server_;
    support::FakeClock clock_;
    support::TempDir dir_;
    updates_test::SigningKey signer_;
    const std::filesystem::path executable_ = dir_ / "vostrel-halyx";
    RecordingHost host_;
    updates::UpdaterConfig config_;
    updates::UpdateSchedule schedule_;
};

TEST_F(UpdateRound, ChecksAtOnceThenOnlyWhenDue) {
    ASSERT_TRUE(round().has_value());
    EXPECT_EQ(manifest_requests(), 1U);  // no manifest yet: no release, no failure
    EXPECT_TRUE(host_.failures.empty());
    EXPECT_EQ(host_.readiness, std::vector<UpdateReadiness>{UpdateReadiness::None});
    clock_.advance(std::chrono::seconds(5));
    ASSERT_TRUE(round().has_value());
    EXPECT_EQ(manifest_requests(), 1U);
    clock_.advance(updates::kAfterCompletedCheck);
    ASSERT_TRUE(round().has_value());
    EXPECT_EQ(manifest_requests(), 2U);
}

TEST_F(UpdateRound, HoldsAVerifiedPackageAndInstallsItWhenNothingIsDisturbed) {
    offer("0.6.10", "new build");
    host_.can_install = false;  // the timer runs
    ASSERT_TRUE(round().has_value());
    ASSERT_TRUE(schedule_.held.has_value());
    EXPECT_EQ(host_.readiness.back(), UpdateReadiness::ReadyAndHeld);
    EXPECT_TRUE(host_.restarts.empty());

    host_.can_install = true;
    host_.popover_shown = true;
    clock_.advance(std::chrono::seconds(5));
    ASSERT_TRUE(round().has_value());
    EXPECT_TRUE(host_.restarts.empty());

    host_.popover_shown = false;
    clock_.advance(std::chrono::seconds(5));
    EXPECT_THROW((void)round(), Restarted);
    EXPECT_EQ(host_.restarts, std::vector<std::filesystem::path>{executable_});
    EXPECT_EQ(updates_test::read_file(executable_), "new build");
    EXPECT_EQ(downloads(), 1U);
    EXPECT_EQ(host_.failures, std::vector<std::string>{"update_installing"});
}

TEST_F(UpdateRound, TheSameVersionHeldIsNotDownloadedAgain) {
    offer("0.6.9", "new build");
    host_.can_install = false;
    ASSERT_TRUE(round().has_value());
    clock_.advance(updates::kAfterCompletedCheck);
    ASSERT_TRUE(round().has_value());
    EXPECT_EQ(manifest_requests(), 2U);
    EXPECT_EQ(downloads(), 1U);
}

TEST_F(UpdateRound, NoNewerVersionDropsWhatIsHeld) {
    offer("0.6.9", "new build");
    host_.can_install = false;
    ASSERT_TRUE(round().has_value());
    offer("0.6.8", "same build");
    clock_.advance(updates::kAfterCompletedCheck);
    ASSERT_TRUE(round().has_value());
    EXPECT_FALSE(schedule_.held.has_value());
    EXPECT_EQ(host_.readiness.back(), UpdateReadiness::None);
}

TEST_F(UpdateRound, EachFailedCheckHasItsCodeAndComesBackAfter900Seconds) {
    const std::string package = "new build";
    std::string tampered = package;
    tampered[0] ^= 1;
    updates_test::SigningKey stranger;
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"wrong key", [&] { offer("0.6.9", package, stranger.sign(package, "version:0.6.9")); },
         "update_signature_rejected"},
        {"tampered byte", [&] { offer("0.6.9", tampered, signer_.sign(package, "version:0.6.9")); },
         "update_signature_rejected"},
        {"other version signed",
         [&] { offer("0.6.9", package, signer_.sign(package, "version:0.7.0")); },
         "update_signature_rejected"},
        {"legacy form, other version",
         [&] { offer("0.6.9", package, signer_.sign(package, "version:0.7.0", true)); },
         "update_signature_rejected"},
        {"other path", [&] { offer("0.6.9", package, std::nullopt, "/elsewhere/halyx"); },
         "update_untrusted_download"},
        {"too large", [&] { offer("0.6.9", std::string(1'000'001, 'x')); }, "update_too_large"},
        {"broken manifest", [&] { server_.answer("GET", "/downloads/latest.json", {.body = "{"}); },
         "update_check_failed"},
    };
    for (const auto& c : cases) {
        schedule_ = {};
        host_.failures.clear();
        c.arrange();
        ASSERT_TRUE(round().has_value()) << c.name;
        EXPECT_EQ(host_.failures, std::vector<std::string>{c.code}) << c.name;
        EXPECT_FALSE(schedule_.held.has_value()) << c.name;
        ASSERT_TRUE(schedule_.next_check.has_value());
        EXPECT_EQ(*schedule_.next_check - clock_.monotonic(), updates::kAfterFailedCheck) << c.name;
    }
    EXPECT_EQ(updates_test::read_file(executable_), "running build");
}

TEST_F(UpdateRound, TheLegacySignatureFormInstallsToo) {
    offer("0.6.9", "new build", signer_.sign("new build", "version:0.6.9", true));
    EXPECT_THROW((void)round(), Restarted);
    EXPECT_EQ(updates_test::read_file(executable_), "new build");
}

TEST_F(UpdateRound, AKeyAndASignatureGivenAsTheBase64OfTheirFilesInstall) {
    config_.key = *updates::parse_minisign_key(signer_.public_key_file_base64());
    offer("0.6.9", "new build",
          updates_test::base64_of(signer_.sign("new build", "version:0.6.9")));
    EXPECT_THROW((void)round(), Restarted);
    EXPECT_EQ(updates_test::read_file(executable_), "new build");
    EXPECT_EQ(host_.failures, std::vector<std::string>{"update_installing"});
}

TEST_F(UpdateRound, TheSignatureIsCheckedAgainRightBeforeTheInstallation) {
    offer("0.6.9", "new build");
    host_.can_install = false;
    ASSERT_TRUE(round().has_value());
    ASSERT_TRUE(schedule_.held.has_value());
    // What sat in memory since the download is no longer what was signed.
    schedule_.held->package.data()[0] ^= 1;

    host_.can_install = true;
    clock_.advance(std::chrono::seconds(5));
    ASSERT_TRUE(round().has_value());
    EXPECT_TRUE(host_.restarts.empty());
    EXPECT_EQ(updates_test::read_file(executable_), "running build");
    EXPECT_EQ(host_.failures,
              (std::vector<std::string>{"update_installing", "update_signature_rejected",
                                        "update_install_failed"}));
    EXPECT_FALSE(schedule_.held.has_value());
    EXPECT_FALSE(host_.installing);
    EXPECT_EQ(host_.readiness.back(), UpdateReadiness::None);
}

TEST_F(UpdateRound, APlainHttpServerIsNeverAsked) {
    std::string plain = server_.origin();
    plain.replace(0, 5, "http");
    host_.server = plain;
    ASSERT_TRUE(round().has_value());
    EXPECT_EQ(host_.failures, std::vector<std::string>{"update_server_insecure"});
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdateRound, AChangedServerDropsTheHeldPackageAndChecksAtOnce) {
    offer("0.6.9", "new build");
    host_.can_install = false;
    ASSERT_TRUE(round().has_value());
    ASSERT_TRUE(schedule_.held.has_value());
    host_.server = server_.origin() + "/";  // another address text
    clock_.advance(std::chrono::seconds(5));
    ASSERT_TRUE(round().has_value());
    EXPECT_EQ(manifest_requests(), 2U);
    ASSERT_TRUE(schedule_.held.has_value());
    EXPECT_EQ(schedule_.held->server, server_.origin() + "/");

    host_.server.reset();  // not enrolled any more
    ASSERT_TRUE(round().has_value());
    EXPECT_FALSE(schedule_.held.has_value());
    EXPECT_EQ(host_.readiness.back(), UpdateReadiness::None);
}

TEST_F(UpdateRound, WithoutAReplaceableExecutableTheMemberIsAskedToReinstall) {
    config_.executable.reset();
    offer("0.6.9", "new build");
    ASSERT_TRUE(round().has_value());
    EXPECT_EQ(host_.readiness.back(), UpdateReadiness::Reinstall);
    EXPECT_EQ(downloads(), 0U);
}

TEST_F(UpdateRound, AFailedInstallationLetsGoOfThePackage) {
    offer("0.6.9", "new build");
    config_.executable = dir_ / "missing" / "vostrel-halyx";
    ASSERT_TRUE(round().has_value());
    EXPECT_TRUE(host_.restarts.empty());
    EXPECT_EQ(host_.failures,
              (std::vector<std::string>{"update_installing", "update_install_failed"}));
    EXPECT_FALSE(schedule_.held.has_value());
    EXPECT_FALSE(host_.installing);
    EXPECT_EQ(host_.readiness.back(), UpdateReadiness::None);
    EXPECT_EQ(*schedule_.next_check - clock_.monotonic(), updates::kAfterCompletedCheck);
}

TEST_F(UpdateRound, ARestartThatFailsCountsAsAFailedInstallation) {
    offer("0.6.9", "new build");
    host_.restart_succeeds = false;
    ASSERT_TRUE(round().has_value());
    EXPECT_EQ(host_.failures,
              (std::vector<std::string>{"update_installing", "update_install_failed"}));
    EXPECT_FALSE(host_.installing);
}

}  // namespace
