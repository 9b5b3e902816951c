#pragma once
// A Secret Service of the test's own, on a private session bus the test
// starts: it holds one entry, in a locked collection, and answers every
// question about it, but the prompt it gives for the unlock is never
// answered, as when the desktop shows an unlock prompt that nobody types
// into, until the test has the prompts dismissed. It runs on a thread and
// a main context of its own, as a keyring in another process would.
#include <gtest/gtest.h>

#include <memory>

namespace support {

// A D-Bus daemon of this test program's own, as its session bus: set up
// before the first test, so that libsecret, which keeps its connection for
// the life of the process, only ever meets this bus. Register it with
// ::testing::AddGlobalTestEnvironment.
class PrivateSessionBus : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    struct Daemon;
    std::shared_ptr<Daemon> daemon_;
};

class SilentKeyring {
  public:
    // Returns once the bus has given the service its name, or has refused.
    SilentKeyring();
    // Ends every prompt a client waits on as dismissed, gives the name back
    // and ends the service's thread.
    ~SilentKeyring();
    SilentKeyring(const SilentKeyring&) = delete;
    SilentKeyring& operator=(const SilentKeyring&) = delete;

    [[nodiscard]] bool owned() const;
    // Ends the prompt a client waits on as dismissed, and from then on every
    // prompt as soon as it is shown, as when the member closes each one.
    void dismiss_prompts();
    // How many unlock prompts a client has started.
    [[nodiscard]] int prompts_started() const;

  private:
    struct Service;
    std::unique_ptr<Service> service_;
};

}  // namespace support
