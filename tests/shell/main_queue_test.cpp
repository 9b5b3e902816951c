#include "shell/gtk/main_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "shell/gtk/notifications.h"

namespace {

using shell::gtk::MainQueue;

// Runs what the default main context has ready, as one turn of the loop.
void run_pending() {
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
}

TEST(MainQueue, RunsPostedWorkInOrderOnTheThreadThatRunsTheLoop) {
    MainQueue queue;
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(queue.post([&, i] {
                ran.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }));
        }
    });
    poster.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the loop turns";
    run_pending();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    for (const auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MainQueue, WorkPostedByWorkRunsOnALaterTurn) {
    MainQueue queue;
    std::vector<int> ran;
    queue.post([&] {
        ran.push_back(1);
        queue.post([&] { ran.push_back(2); });
    });
    ASSERT_TRUE(g_main_context_iteration(nullptr, FALSE));
    EXPECT_EQ(ran, std::vector<int>{1});
    run_pending();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(MainQueue, OnceClosedRefusesWorkAndDropsWhatWaitsWithoutRunningIt) {
    bool ran = false;
    auto owned = std::make_shared<int>(5);
    std::weak_ptr<int> watch = owned;
    {
        MainQueue queue;
        queue.post([&ran, owned = std::move(owned)] { ran = true; });
        queue.close();
        EXPECT_TRUE(watch.expired()) << "closing releases what the work held";
        EXPECT_FALSE(queue.post([&] { ran = true; }));
    }
    // The idle source of the closed queue is gone too: a later turn of the
    // loop must not reach the destroyed queue.
    run_pending();
    EXPECT_FALSE(ran);
}

// Escaped only for a server that reads markup: one that does not shows
// the entities themselves.
TEST(NotificationBody, ShowsTheTextAsIsWhetherOrNotTheServerReadsMarkup) {
    struct Case {
        const char* text;
        bool reads_markup;
        const char* sent;
    };
    const Case cases[] = {
        {"Idle for <b>10</b> minutes & more", true,
         "Idle for &lt;b&gt;10&lt;/b&gt; minutes &amp; more"},
        {"Idle for <b>10</b> minutes & more", false, "Idle for <b>10</b> minutes & more"},
        {"Fish &amp; chips", false, "Fish &amp; chips"},
        {"Plain text", true, "Plain text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::gtk::notification_body(c.text, c.reads_markup), c.sent)
            << c.text << (c.reads_markup ? " (markup)" : " (plain)");
    }
}

}  // namespace
