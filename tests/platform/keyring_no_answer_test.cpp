// A keyring whose unlock prompt nobody answers, on a private session bus:
// every read comes back within its limit as NoAnswer, the first one that
// meets the prompt and every one queued behind it, and one whose caller
// gave up is not made once its turn comes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/keyring.h"
#include "support/silent_keyring.h"

namespace {

using namespace std::chrono_literals;
using platform::KeyringError;

const auto* const kBus = ::testing::AddGlobalTestEnvironment(new support::PrivateSessionBus);

constexpr std::string_view kService = "app.quenmarlo.agent";
constexpr std::string_view kDevice = "0b7e7c8e-5d1c-4c55-9a0e-2d6a1f3c9b11";
constexpr auto kLimit = 200ms;

// The call's outcome, or none when it did not come back at all. The wait is
// a safety net far above the limit: a call that respects its limit is back
// long before it, one that does not would otherwise hang the test.
template <class Call>
auto outcome_of(Call call) -> std::optional<decltype(call())> {
    using Outcome = decltype(call());
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    std::thread([promise, call] { promise->set_value(call()); }).detach();
    if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
    return future.get();
}

TEST(KeyringNoAnswer, AnUnansweredUnlockPromptHoldsNoReaderBeyondItsLimit) {
    support::SilentKeyring keyring;
    ASSERT_TRUE(keyring.owned()) << "the test's keyring did not get its name";

    const auto read = outcome_of([] { return platform::read_password(kService, kDevice, kLimit); });
    ASSERT_TRUE(read.has_value()) << "the read waited on the prompt without limit";
    ASSERT_FALSE(*read);
    EXPECT_EQ(read->error(), KeyringError::NoAnswer);

    // The prompt is still open: the next read waits behind it and is told so
    // within its own limit.
    const auto again =
        outcome_of([] { return platform::read_password(kService, kDevice, kLimit); });
    ASSERT_TRUE(again.has_value()) << "the second read waited without limit";
    EXPECT_EQ(again->error(), KeyringError::NoAnswer);

    // The member closes the prompt: the first read ends and the second one's
    // turn comes, which must not bring up a prompt its caller no longer
    // waits for. A read asked for now runs after that turn, so once it is
    // back the count holds its own prompt and the first one, nothing else.
    keyring.dismiss_prompts();
    const auto after = outcome_of([] { return platform::read_password(kService, kDevice, 5s); });
    ASSERT_TRUE(after.has_value()) << "the read after the dismissed prompt waited without limit";
    EXPECT_EQ(after->error(), KeyringError::Locked);
    EXPECT_EQ(keyring.prompts_started(), 2) << "the read its caller gave up on was made";
}

}  // namespace
