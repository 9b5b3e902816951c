#pragma once
// A notification server of the test's own: it takes the name
// org.freedesktop.Notifications on the test's private session bus, answers
// what a client asks of the server, and records each notification; told
// to, it keeps each one waiting without ever answering, as a server that
// hangs does, and it can hold its capabilities until the test lets them
// go. It runs on a thread and a main context of its own, as a server in
// another process would.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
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
    // How GetCapabilities is answered: with the list at once, with an
    // error, or only once the test calls answer_capabilities().
    enum class Capabilities { AtOnce, Fail, WhenTold };
    struct Behaviour {
        Answers notify = Answers::AtOnce;
        Capabilities capabilities = Capabilities::AtOnce;
        std::vector<std::string> listed = {"body", "body-markup"};
    };
    // Returns once the bus has given the server its name, or has refused.
    explicit NotificationServer(Answers answers)
        : NotificationServer(Behaviour{.notify = answers}) {}
    explicit NotificationServer(Behaviour behaviour);
    // Answers the calls it kept with an error, gives the name back and ends
    // its thread.
    ~NotificationServer() = default;
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    struct Received {
        std::string app_name;
        std::string app_icon;
        std::string summary;
        std::string body;
        // The "desktop-entry" hint; none when the client gave none.
        std::optional<std::string> desktop_entry;
    };
    [[nodiscard]] bool owned() const { return bus_->owned(); }
    // Ready once the first notification has arrived.
    [[nodiscard]] std::shared_future<void> first_notification() const { return first_; }
    // Ready once a client has asked for the capabilities.
    [[nodiscard]] std::shared_future<void> capabilities_asked() const {
        return capabilities_asked_;
    }
    // Waits until `count` notifications have arrived, at most `limit`.
    [[nodiscard]] bool wait_for_notifications(std::size_t count, std::chrono::seconds limit) const;
    // Answers the capabilities questions held so far.
    void answer_capabilities();
    // Each notification as it arrived.
    [[nodiscard]] std::vector<Received> received() const;
    // The calls in the order they came ("GetCapabilities", "Notify"), with
    // "answered GetCapabilities" where answer_capabilities() answered.
    [[nodiscard]] std::vector<std::string> calls() const;

  private:
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
    void answer_with_capabilities(GDBusMethodInvocation* invocation) const;
    void log(std::string call);

    const Behaviour behaviour_;
    std::promise<void> arrived_;
    std::shared_future<void> first_ = arrived_.get_future().share();
    std::promise<void> asked_;
    std::shared_future<void> capabilities_asked_ = asked_.get_future().share();
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Received> received_;
    std::vector<std::string> calls_;
    // The service thread's alone.
    std::vector<GDBusMethodInvocation*> waiting_;
    std::vector<GDBusMethodInvocation*> held_;
    // Last, so that it ends first, before what its thread uses.
    std::optional<support::BusService> bus_;
};

}  // namespace shell_test
