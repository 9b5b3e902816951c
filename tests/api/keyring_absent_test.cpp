// Without any Secret Service on the session bus, every credential operation
// reports the keychain as unavailable (and nothing falls back to a file).
#include <gtest/gtest.h>

#include <cstdlib>

#include "api/credential.h"
#include "support/temp_dir.h"

namespace {

TEST(KeyringAbsent, EveryOperationIsUnavailable) {
    support::TempDir home;
    // A bus address where nothing listens; set before libsecret first
    // connects in this process.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home.path() / "no-bus").string()).c_str(),
             1);
    ::setenv("HOME", home.path().c_str(), 1);
    constexpr std::string_view device = "0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11";
    using api::CredentialProblem;
    EXPECT_EQ(api::save_device_token(device, base::SecretBuffer(std::string_view("t"))).error(),
              CredentialProblem::Unavailable);
    EXPECT_EQ(api::read_device_token(*api::open_device_credential(device)).error(),
              CredentialProblem::Unavailable);
    EXPECT_EQ(api::delete_device_token(device).error(), CredentialProblem::Unavailable);
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
