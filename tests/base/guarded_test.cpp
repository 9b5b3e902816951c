#include "base/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Changes the value half-way and then fails, as a holder that panics does.
void fail_while_holding(base::Guarded<std::vector<int>>& guarded) {
    auto guard = guarded.lock();
    ASSERT_TRUE(guard);
    (*guard)->push_back(1);
    throw std::runtime_error("failed half-way");
}

TEST(Guarded, ANormalReleaseKeepsTheLockUsable) {
    base::Guarded<std::vector<int>> guarded;
    for (int i = 0; i < 3; ++i) {
        auto guard = guarded.lock();
        ASSERT_TRUE(guard);
        (*guard)->push_back(i);
    }
    EXPECT_FALSE(guarded.is_poisoned());
    auto guard = guarded.lock();
    ASSERT_TRUE(guard);
    EXPECT_EQ(**guard, (std::vector<int>{0, 1, 2}));
}

TEST(Guarded, AnExceptionEscapingAHolderPoisonsTheLockForGood) {
    base::Guarded<std::vector<int>> guarded;
    EXPECT_THROW(fail_while_holding(guarded), std::runtime_error);

    EXPECT_TRUE(guarded.is_poisoned());
    // Asking twice on one thread also shows that a refused lock() lets the
    // mutex go again.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(guarded.lock()) << "attempt " << i;
    }
    std::thread other([&] { EXPECT_FALSE(guarded.lock()); });
    other.join();
}

TEST(Guarded, AnExceptionCaughtInsideTheCriticalSectionDoesNotPoison) {
    base::Guarded<int> guarded(0);
    {
        auto guard = guarded.lock();
        ASSERT_TRUE(guard);
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
            **guard = 1;
        }
    }
    EXPECT_FALSE(guarded.is_poisoned());
    EXPECT_TRUE(guarded.lock());
}

// Locks and releases normally from a destructor that runs while another
// exception is already unwinding the stack.
struct LocksWhileUnwinding {
    base::Guarded<int>& guarded;
    ~LocksWhileUnwinding() {
        auto guard = guarded.lock();
        if (guard) **guard += 1;
    }
};

TEST(Guarded, AHolderThatStartsDuringUnwindingAndReleasesNormallyDoesNotPoison) {
    base::Guarded<int> guarded(0);
    try {
        LocksWhileUnwinding cleanup{guarded};
        throw std::runtime_error("unrelated failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(guarded.is_poisoned());
    auto guard = guarded.lock();
    ASSERT_TRUE(guard);
    EXPECT_EQ(**guard, 1);
}

TEST(Guarded, TwoThreadsIncrementingUnderTheLockLoseNothing) {
    constexpr int kRounds = 100'000;
    base::Guarded<long> counter(0);
    const auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            auto guard = counter.lock();
            ASSERT_TRUE(guard);
            // Read, then write: the two steps race without the lock.
            const long seen = **guard;
            **guard = seen + 1;
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    auto guard = counter.lock();
    ASSERT_TRUE(guard);
    EXPECT_EQ(**guard, 2L * kRounds);
}

}  // namespace
