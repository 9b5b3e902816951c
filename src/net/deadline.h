#pragma once
// The whole-request time-out of a send. libsoup bounds each socket wait but
// not a whole request, so one watch thread for the process cancels a send's
// GCancellable when its deadline passes; the send then fails as timed out.
#include <gio/gio.h>

#include <atomic>
#include <chrono>

namespace net {

class Deadline {
  public:
    // Armed from now until it is destroyed.
    Deadline(std::chrono::steady_clock::time_point at, GCancellable* cancellable);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Whether the deadline cancelled the send.
    [[nodiscard]] bool passed() const { return passed_.load(); }

  private:
    friend class DeadlineWatch;
    std::chrono::steady_clock::time_point at_;
    GCancellable* cancellable_;
    std::atomic<bool> passed_{false};
};

}  // namespace net
