// Reading the server's enrollment answer leaves no copy of the device token
// in this process: the confirmation runs as the page calls it, against the
// fake server as a program of its own (so that what it sends is not
// counted), and then the process's whole memory is read through
// /proc/self/mem.
#include <array>
#include <cstdint>

#include "app/state/api_slot.h"
#include "base/base64.h"
#include "enrollment_keyring_fixture.h"
#include "support/secret_copies.h"

namespace enrollment_keyring {
namespace {

using support::copies_in_memory;

class EnrollmentSecretCopies : public EnrollmentKeyring {
  protected:
    void SetUp() override {
        ASSERT_FALSE(remote.origin.empty()) << "the fake server program did not start";
        EnrollmentKeyring::SetUp();
        if (HasFatalFailure()) return;
        state().server.api.http_settings.ca_pem = remote.ca_pem;
        ASSERT_TRUE(remote.answer("GET", "/v1/agent/config", 200, config_body().dump()));
        ASSERT_TRUE(remote.answer("PUT", "/v1/agent/capture-status", 204, ""));
    }

    support::ServerProcess remote;
};

// The server grants the device under a key other than the one the member
// reviewed: the confirmation stops right after reading the answer, before
// the token is kept or sent anywhere, so no copy of it may be left.
TEST_F(EnrollmentSecretCopies, AGrantReadAndRefusedLeavesNoCopyOfTheToken) {
#if defined(__SANITIZE_ADDRESS__)
    // As in DeskSecretCopies: the scan of every mapping takes minutes under
    // AddressSanitizer, and its quarantine keeps freed blocks apart.
    GTEST_SKIP() << "the memory scan runs in the builds without AddressSanitizer";
#endif
    const std::string masked = support::masked_secret("device-token-");
    {
        // The server's answer, written where only it holds the token. The
        // token comes last, as a server may send it: the parser's own
        // buffers still hold it when the parse ends.
        std::array<std::uint8_t, 32> other_key = kKey;
        other_key[0] ^= 1;
        base::SecretBuffer grant(std::size_t{512});
        grant.append(R"({"device_id":")" + kNewDevice + R"(","public_key":")" +
                     base::encode_base64(other_key) + R"(","device_token":")");
        support::append_unmasked(grant, masked);
        grant.append(std::string_view(R"("})"));
        ASSERT_TRUE(remote.answer("POST", "/v1/enrollment", 200, grant));
        // The scan sees the heap: the one copy meant to be there is found.
        ASSERT_EQ(copies_in_memory(masked), 1U);
    }
    ASSERT_EQ(copies_in_memory(masked), 0U);

    const auto answer = call("confirm_enrollment", {{"link", remote.origin + "/join/" + kToken},
                                                    {"fingerprintHex", fingerprint()}});
    ASSERT_TRUE(answer->answered);
    ASSERT_FALSE(answer->ok);
    EXPECT_EQ(answer->value,
              "The organization key changed since you reviewed it. Do not continue and tell the "
              "organization owner.");
    EXPECT_FALSE(app::current_api_client(state().server.api).has_value());
    EXPECT_EQ(copies_in_memory(masked), 0U);
}

}  // namespace
}  // namespace enrollment_keyring
