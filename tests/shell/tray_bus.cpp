#include "tray_bus.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace shell_test {

using handles::ErrorSlot;
using handles::GObjectPtr;
using handles::GVariantPtr;

namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

GDBusNodeInfo* watcher_node() {
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
    return node;
}

}  // namespace

bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    bool expired = false;
    const guint deadline = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(deadline);
    return done();
}

handles::GObjectPtr<GDBusConnection> own_connection() {
    handles::ErrorSlot error;
    handles::GCharPtr address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!address) {
        ADD_FAILURE() << "no session bus: " << error.message();
        return {};
    }
    auto bus = handles::GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (!bus) ADD_FAILURE() << "the session bus refused a connection: " << error.message();
    return bus;
}

Reply call(GDBusConnection* bus, const std::string& destination, const std::string& path,
           const std::string& interface, const std::string& method, GVariant* parameters) {
    struct Pending {
        bool done = false;
        Reply reply;
    } pending;
    g_dbus_connection_call(
        bus, destination.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& p = *static_cast<Pending*>(data);
            handles::ErrorSlot error;
            p.reply.value.reset(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            if (!p.reply.value) p.reply.error = error.message();
            p.done = true;
        },
        &pending);
    // The call's own time-out ends it, so the wait always ends with it.
    iterate_until([&] { return pending.done; }, std::chrono::seconds(30));
    return std::move(pending.reply);
}

Watcher::Watcher() : bus_(own_connection()) {
    static const GDBusInterfaceVTable vtable = {
        &Watcher::on_method, &Watcher::on_property, nullptr, {}};
    if (bus_) {
        object_id_ = g_dbus_connection_register_object(bus_.get(), "/StatusNotifierWatcher",
                                                       watcher_node()->interfaces[0], &vtable, this,
                                                       nullptr, nullptr);
    }
}

Watcher::~Watcher() {
    release();
    if (object_id_ != 0) g_dbus_connection_unregister_object(bus_.get(), object_id_);
    if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

void Watcher::own() {
    ASSERT_TRUE(bus_);
    owned_ = false;
    name_id_ = g_bus_own_name_on_connection(
        bus_.get(), kWatcherName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<Watcher*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
    ASSERT_TRUE(iterate_until([&] { return owned_; })) << "the bus did not give the watcher name";
}

void Watcher::release() {
    if (name_id_ == 0) return;
    g_bus_unown_name(name_id_);
    name_id_ = 0;
    owned_ = false;
    // The bus answers in order: once it says the name is free, everyone who
    // asks after this sees it free too.
    const auto owner =
        call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "NameHasOwner", g_variant_new("(s)", kWatcherName));
    gboolean present = TRUE;
    if (owner.value) g_variant_get(owner.value.get(), "(b)", &present);
    EXPECT_FALSE(present) << owner.error;
}

std::vector<std::string> Watcher::items() const {
    std::vector<std::string> ours;
    std::ranges::copy_if(registered, std::back_inserter(ours), [](const std::string& service) {
        return service.starts_with("org.kde.StatusNotifierItem-");
    });
    return ours;
}

void Watcher::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<Watcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") != 0) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    const std::string name(service);
    self.registered.push_back(name);
    if (self.refuse) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "refused by the test");
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (self.on_registered) self.on_registered(name);
}

GVariant* Watcher::on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError**, gpointer data) {
    const auto& self = *static_cast<Watcher*>(data);
    const std::string_view name(property);
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& item : self.registered) g_variant_builder_add(&items, "s", item.c_str());
    return g_variant_builder_end(&items);
}

}  // namespace shell_test
