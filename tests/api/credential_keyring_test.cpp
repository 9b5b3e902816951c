// The device credential in a real Secret Service keyring (run inside its
// own D-Bus session by with_keyring.sh).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "api/credential.h"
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

// Locks and unlocks the test keyring from outside, as the desktop does: over
// the session bus, on a connection of the test's own.
class KeyringControl {
  public:
    static constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";

    KeyringControl() {
        GError* raw = nullptr;
        bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
        take(raw);
    }

    // What a screen lock or the keyring manager's Lock does.
    void lock() {
        call("org.freedesktop.Secret.Service", "Lock",
             g_variant_new_parsed("([%o],)", kCollection));
    }

    // What the member's password at the unlock prompt does. A "plain" session
    // carries the password as it is; it must be opened on the connection that
    // uses it.
    void unlock(std::string_view password) {
        const auto session = call("org.freedesktop.Secret.Service", "OpenSession",
                                  g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (!session) return;
        const char* session_path = nullptr;
        g_variant_get(session.get(), "(v&o)", nullptr, &session_path);
        GVariant* value =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1);
        GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
        call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
             "UnlockWithMasterPassword",
             g_variant_new("(o(o@ay@ays))", kCollection, session_path, parameters, value,
                           "text/plain"));
    }

    [[nodiscard]] const std::string& failure() const { return failure_; }

  private:
    struct VariantUnref {
        void operator()(GVariant* value) const { g_variant_unref(value); }
    };
    using Variant = std::unique_ptr<GVariant, VariantUnref>;
    struct ObjectUnref {
        void operator()(gpointer object) const { g_object_unref(object); }
    };

    Variant call(const char* interface, const char* method, GVariant* arguments) {
        if (!bus_) {
            g_variant_unref(g_variant_ref_sink(arguments));
            return nullptr;
        }
        GError* raw = nullptr;
        Variant reply(g_dbus_connection_call_sync(
            bus_.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method,
            arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &raw));
        take(raw);
        return reply;
    }

    void take(GError* error) {
        if (error == nullptr) return;
        if (failure_.empty()) failure_ = error->message;
        g_error_free(error);
    }

    std::unique_ptr<GDBusConnection, ObjectUnref> bus_;
    std::string failure_;
};

// The test keyring is left unlocked for the other tests, whatever happens.
class LockedKeyring : public ::testing::Test {
  protected:
    void TearDown() override { keyring.unlock("pw"); }
    KeyringControl keyring;
};

// An auto-login session starts with the login keyring locked. No prompter
// can show in the test session (with_keyring.sh keeps every display away),
// so the unlock prompt fails as a dismissed one does.
TEST_F(LockedKeyring, ATokenInALockedKeyringIsUnavailableUntilTheKeyringIsUnlocked) {
    constexpr std::string_view device = "33333333-2222-4333-8444-555555555555";
    constexpr std::string_view absent = "44444444-2222-4333-8444-555555555555";
    ASSERT_TRUE(api::save_device_token(device, base::SecretBuffer(std::string_view("t-locked"))));
    const auto credential = api::open_device_credential(device);
    const auto missing = api::open_device_credential(absent);
    keyring.lock();
    ASSERT_EQ(keyring.failure(), "");

    EXPECT_EQ(platform::read_password("app.quenmarlo.agent", device).error(),
              platform::KeyringError::Locked);
    EXPECT_EQ(api::read_device_token(*credential).error(), CredentialProblem::Unavailable);
    // While the keyring stays locked, no entry can be said to be missing.
    EXPECT_EQ(api::read_device_token(*missing).error(), CredentialProblem::Unavailable);

    // The member unlocks the keyring; the next attempt (the Retry) reads it.
    keyring.unlock("pw");
    ASSERT_EQ(keyring.failure(), "");
    const auto token = api::read_device_token(*credential);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->text(), "t-locked");
    EXPECT_EQ(api::read_device_token(*missing).error(), CredentialProblem::Missing);
}

// Set-aside and re-enrolment delete or replace the token: while the keyring
// stays locked, neither may claim success.
TEST_F(LockedKeyring, ALockedKeyringNeitherLosesNorTakesAToken) {
    constexpr std::string_view device = "55555555-2222-4333-8444-555555555555";
    ASSERT_TRUE(api::save_device_token(device, base::SecretBuffer(std::string_view("t-kept"))));
    keyring.lock();
    ASSERT_EQ(keyring.failure(), "");
    EXPECT_EQ(api::delete_device_token(device).error(), CredentialProblem::Unavailable);
    EXPECT_EQ(api::save_device_token(device, base::SecretBuffer(std::string_view("t-new"))).error(),
              CredentialProblem::Unavailable);

    keyring.unlock("pw");
    ASSERT_EQ(keyring.failure(), "");
    const auto token = api::read_device_token(*api::open_device_credential(device));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->text(), "t-kept");
    EXPECT_TRUE(api::delete_device_token(device));
    EXPECT_EQ(api::read_device_token(*api::open_device_credential(device)).error(),
              CredentialProblem::Missing);
}

}  // namespace
