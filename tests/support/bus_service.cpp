#include "support/bus_service.h"

#include <future>
#include <utility>

namespace support {

BusService::BusService(std::string name, std::vector<Object> objects,
                       std::function<void(GDBusConnection*)> before_leaving)
    : name_(std::move(name)),
      objects_(std::move(objects)),
      before_leaving_(std::move(before_leaving)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {
    std::promise<bool> started;
    auto owned = started.get_future();
    thread_ = std::thread([this, &started] { serve(started); });
    owned_ = owned.get();
}

BusService::~BusService() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void BusService::run(const std::function<void()>& work) {
    if (!owned_) return;
    struct Job {
        const std::function<void()>& work;
        std::promise<void> done;
    } job{work, {}};
    auto done = job.done.get_future();
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
            auto& posted = *static_cast<Job*>(data);
            posted.work();
            posted.done.set_value();
            return G_SOURCE_REMOVE;
        },
        &job);
    done.wait();
}

void BusService::serve(std::promise<bool>& started) {
    // The connection is made while this thread's context is the default
    // one, so that its calls are served here.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = nullptr;
    if (gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
    }
    struct Naming {
        bool owned = false;
        bool refused = false;
    } naming;
    std::vector<guint> exported;
    guint name_id = 0;
    if (bus != nullptr) {
        for (const Object& object : objects_) {
            exported.push_back(g_dbus_connection_register_object(
                bus, object.path, object.interface, object.vtable, object.data, nullptr, nullptr));
        }
        name_id = g_bus_own_name_on_connection(
            bus, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
            [](GDBusConnection*, const gchar*, gpointer wait) {
                static_cast<Naming*>(wait)->owned = true;
            },
            [](GDBusConnection*, const gchar*, gpointer wait) {
                static_cast<Naming*>(wait)->refused = true;
            },
            &naming, nullptr);
        while (!naming.owned && !naming.refused) g_main_context_iteration(context_, TRUE);
    }
    started.set_value(naming.owned);
    if (naming.owned) g_main_loop_run(loop_);

    if (bus != nullptr && before_leaving_) before_leaving_(bus);
    if (name_id != 0) g_bus_unown_name(name_id);
    for (const guint id : exported) {
        if (id != 0) g_dbus_connection_unregister_object(bus, id);
    }
    if (bus != nullptr) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    while (g_main_context_pending(context_)) g_main_context_iteration(context_, FALSE);
    g_main_context_pop_thread_default(context_);
}

}  // namespace support
