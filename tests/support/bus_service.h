#pragma once
// A D-Bus service of a test's own, as one in another process would be: a
// thread with a main context of its own, a connection of its own to the
// session bus, the objects it exports and the well-known name it takes.
#include <gio/gio.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace support {

class BusService {
  public:
    struct Object {
        const char* path;
        GDBusInterfaceInfo* interface;
        const GDBusInterfaceVTable* vtable;
        gpointer data;
    };
    // Exports the objects and returns once the bus has given the service
    // its name, or has refused it. The objects' calls are served on the
    // service's thread.
    BusService(std::string name, std::vector<Object> objects,
               std::function<void(GDBusConnection*)> before_leaving = {});
    // Runs before_leaving on the service's thread, gives the name back and
    // ends the thread.
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    [[nodiscard]] bool owned() const { return owned_; }
    // Runs `work` on the service's thread, among its calls, and returns once
    // it has run; runs nothing when the service has no name, since then its
    // thread has ended.
    void run(const std::function<void()>& work);

  private:
    void serve(std::promise<bool>& started);

    const std::string name_;
    const std::vector<Object> objects_;
    const std::function<void(GDBusConnection*)> before_leaving_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool owned_ = false;
    std::thread thread_;
};

}  // namespace support
