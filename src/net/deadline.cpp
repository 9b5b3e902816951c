#include "net/deadline.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace net {

// Deadlines in the order they fall; the thread sleeps until the first one.
// A deadline is taken out under the same lock that cancels it, so its
// cancellable is never touched after its send has ended.
class DeadlineWatch {
    using Clock = std::chrono::steady_clock;

  public:
    static DeadlineWatch& shared() {
        static DeadlineWatch watch;
        return watch;
    }

    void arm(Deadline& deadline) {
        const std::lock_guard lock(mutex_);
        pending_.emplace(deadline.at_, &deadline);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        // Sends one after another each set a deadline later than the one the
        // thread already sleeps towards: it is woken only for an earlier one.
        if (deadline.at_ < sleeping_until_) wake_.notify_one();
    }

    void disarm(Deadline& deadline) {
        const std::lock_guard lock(mutex_);
        auto [from, to] = pending_.equal_range(deadline.at_);
        for (auto it = from; it != to; ++it) {
            if (it->second == &deadline) {
                pending_.erase(it);
                return;
            }
        }
    }

  private:
    DeadlineWatch() = default;
    ~DeadlineWatch() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (pending_.empty()) {
                sleeping_until_ = Clock::time_point::max();
                wake_.wait(lock);
                continue;
            }
            const auto first = pending_.begin();
            if (Clock::now() < first->first) {
                // A copy: while the thread waits, the send may end and take
                // its entry, and with it the key, out of the map.
                const Clock::time_point until = first->first;
                sleeping_until_ = until;
                wake_.wait_until(lock, until);
                continue;
            }
            Deadline& due = *first->second;
            pending_.erase(first);
            due.passed_.store(true);
            g_cancellable_cancel(due.cancellable_);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, Deadline*> pending_;
    // What the thread sleeps towards; none while it is not running.
    Clock::time_point sleeping_until_ = Clock::time_point::max();
    bool stopping_ = false;
    std::thread thread_;
};

Deadline::Deadline(std::chrono::steady_clock::time_point at, GCancellable* cancellable)
    : at_(at), cancellable_(cancellable) {
    DeadlineWatch::shared().arm(*this);
}

Deadline::~Deadline() { DeadlineWatch::shared().disarm(*this); }

}  // namespace net
