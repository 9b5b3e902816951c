#pragma once
// What later launches of the agent bring, kept until the application can
// take it.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.h"

namespace program {

// Second launches may knock before the application exists, on the
// single-instance server's thread; what they bring waits here until setup
// has run, then goes to the main thread.
class SecondLaunches {
  public:
    // The arguments of a second launch, from any thread.
    void deliver(std::vector<std::string> arguments);
    // A launch the server would not take (another user, a message too long).
    void refused(std::string_view reason);
    // Setup has run: what waits, and all that comes later, goes to `app`.
    void ready(app::App& app);

  private:
    // The caller holds the lock.
    void post(std::vector<std::string> arguments);

    std::mutex mutex_;
    app::App* app_ = nullptr;
    std::vector<std::vector<std::string>> waiting_;
};

}  // namespace program
