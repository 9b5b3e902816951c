// The device credential in a real Secret Service keyring (run inside its
// own D-Bus session by with_keyring.sh).
#include "api/credential.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/keyring.h"

namespace {

using api::CredentialProblem;

constexpr std::string_view kDevice = "0B7E7C8E-5D1C-4C55-9A0E-2D6A1F3C9B11";
constexpr std::string_view kDeviceLower = "0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11";

TEST(DeviceCredential, EntryNameIsTheLowerCaseHyphenatedDeviceId) {
    EXPECT_EQ(api::open_device_credential("00000000-0000-0000-0000-000000000000")->user(),
              "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(api::open_device_credential(kDevice)->user(), kDeviceLower);
    EXPECT_EQ(api::open_device_credential("not-a-uuid").error(), CredentialProblem::Unavailable);
}

TEST(DeviceCredential, SavedTokenReadsBackAndIsFoundUnderTheServiceAndDeviceId) {
    ASSERT_TRUE(api::save_device_token(kDevice, base::SecretBuffer(std::string_view("token-1"))));
    auto credential = api::open_device_credential(kDeviceLower);
    ASSERT_TRUE(credential);
    auto token = api::read_device_token(*credential);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->text(), "token-1");

    // Saving again replaces the entry rather than adding a second one.
    ASSERT_TRUE(
        api::save_device_token(kDeviceLower, base::SecretBuffer(std::string_view("token-2"))));
    EXPECT_EQ(api::read_device_token(*credential)->text(), "token-2");

    // Another tool sees it under the same service and user name.
    auto direct = platform::read_password("app.quenmarlo.agent", kDeviceLower);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->text(), "token-2");
}

TEST(DeviceCredential, MissingAndDeletedEntries) {
    constexpr std::string_view device = "11111111-2222-4333-8444-555555555555";
    auto credential = api::open_device_credential(device);
    EXPECT_EQ(api::read_device_token(*credential).error(), CredentialProblem::Missing);
    // Deleting what does not exist succeeds.
    EXPECT_TRUE(api::delete_device_token(device));

    ASSERT_TRUE(api::save_device_token(device, base::SecretBuffer(std::string_view("t"))));
    ASSERT_TRUE(api::delete_device_token(device));
    EXPECT_EQ(api::read_device_token(*credential).error(), CredentialProblem::Missing);
}

TEST(DeviceCredential, ATokenThatIsNotTextIsDamaged) {
    constexpr std::string_view device = "22222222-2222-4333-8444-555555555555";
    const std::uint8_t bytes[] = {'a', 0xff, 0xfe, 'b'};
    ASSERT_TRUE(platform::store_password("app.quenmarlo.agent", device, "test",
                                         base::SecretBuffer(std::span<const std::uint8_t>(bytes))));
    EXPECT_EQ(api::read_device_token(*api::open_device_credential(device)).error(),
              CredentialProblem::Damaged);
}

TEST(DeviceCredential, ProblemTexts) {
    EXPECT_EQ(api::credential_problem_text(CredentialProblem::Unavailable),
              "The system keychain is not available. On Linux, install and unlock a Secret Service "
              "keyring.");
    EXPECT_EQ(api::credential_problem_text(CredentialProblem::Missing),
              "This device has no saved credentials. Enroll it again with a new invitation link.");
    EXPECT_EQ(api::credential_problem_text(CredentialProblem::Damaged),
              "The saved credentials of this device are damaged.");
}

}  // namespace
