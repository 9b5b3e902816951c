#pragma once
// A notification server of the test's own: it takes the name
// org.freedesktop.Notifications on the test's private session bus, answers
// what a client asks of the server, and records each notification; told
// to, it keeps each one waiting without ever answering, as a server that
// hangs does. It runs on a thread and a main context of its own, as a
// server in another process would.
#include <gio/gio.h>

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/bus_service.h"

namespace shell_test {

class NotificationServer {
  public:
    enum class Answers { AtOnce, Never };
    // Returns once the bus has given the server its name, or has refused.
    explicit NotificationServer(Answers answers);
    // Answers the notifications it kept with an error, gives the name back
    // and ends its thread.
    ~NotificationServer() = default;
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    struct Received {
        std::string app_name;
        std::string summary;
        std::string body;
    };
    [[nodiscard]] bool owned() const { return bus_->owned(); }
    // Ready once the first notification has arrived.
    [[nodiscard]] std::shared_future<void> first_notification() const { return first_; }
    // Each notification as it arrived.
    [[nodiscard]] std::vector<Received> received() const;

  private:
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);

    const Answers answers_;
    std::promise<void> arrived_;
    std::shared_future<void> first_ = arrived_.get_future().share();
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    // The service thread's alone.
    std::vector<GDBusMethodInvocation*> waiting_;
    // Last, so that it ends first, before what its thread uses.
    std::optional<support::BusService> bus_;
};

}  // namespace shell_test
