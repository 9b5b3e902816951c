#pragma once
// A wake-up that keeps one pending notification: notify() from any thread
// either wakes the waiter or, when nobody waits, makes the next wait return
// at once. Loops sleep on it with a deadline.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace base {

class Signal {
  public:
    void notify() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_ = true;
        }
        cv_.notify_one();
    }

    // Waits until notified or until the deadline; true when notified. The
    // pending notification is consumed.
    template <class Clock, class Duration>
    bool wait_until(std::chrono::time_point<Clock, Duration> deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool notified = cv_.wait_until(lock, deadline, [this] { return pending_; });
        pending_ = false;
        return notified;
    }

    // Consumes a pending notification without waiting; true when there was one.
    bool take() {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool was = pending_;
        pending_ = false;
        return was;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
};

}  // namespace base
