#include "notification_server.h"

#include "tray_bus.h"

namespace shell_test {

namespace {

constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg name="capabilities" type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
  </interface>
</node>)xml";

GDBusNodeInfo* server_node() {
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node;
}

}  // namespace

NotificationServer::NotificationServer(Answers answers) : answers_(answers) {
    std::promise<bool> started;
    auto owned = started.get_future();
    thread_ = std::thread([this, &started] { serve(started); });
    owned_ = owned.get();
}

NotificationServer::~NotificationServer() {
    if (loop_ != nullptr) {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
    }
    thread_.join();
}

std::vector<NotificationServer::Received> NotificationServer::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

void NotificationServer::serve(std::promise<bool>& started) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    // Made while this thread's context is the default one, so that the
    // connection's calls are served here.
    auto bus = own_connection();
    bool owned = false;
    guint object_id = 0;
    guint name_id = 0;
    if (bus) {
        static const GDBusInterfaceVTable vtable = {
            &NotificationServer::on_method, nullptr, nullptr, {}};
        object_id = g_dbus_connection_register_object(
            bus.get(), kPath, server_node()->interfaces[0], &vtable, this, nullptr, nullptr);
        name_id = g_bus_own_name_on_connection(
            bus.get(), kName, G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; },
            nullptr, &owned, nullptr);
        while (!owned && object_id != 0) g_main_context_iteration(context_, TRUE);
    }
    loop_ = g_main_loop_new(context_, FALSE);
    started.set_value(owned);
    g_main_loop_run(loop_);

    for (GDBusMethodInvocation* invocation : waiting_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "The test has ended");
    }
    if (name_id != 0) g_bus_unown_name(name_id);
    if (object_id != 0) g_dbus_connection_unregister_object(bus.get(), object_id);
    if (bus) g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    bus.reset();
    while (g_main_context_pending(context_)) g_main_context_iteration(context_, FALSE);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

void NotificationServer::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<NotificationServer*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
        const gchar* const capabilities[] = {"body", "body-markup", nullptr};
        return g_dbus_method_invocation_return_value(invocation,
                                                     g_variant_new("(^as)", capabilities));
    }
    if (name == "GetServerInformation") {
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "silent", "the tests", "1", "1.2"));
    }
    if (name != "Notify") return g_dbus_method_invocation_return_value(invocation, nullptr);
    const gchar* app_name = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 0, "&s", &app_name);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    {
        const std::lock_guard lock(self.mutex_);
        self.received_.push_back(Received{app_name, summary, body});
        if (self.received_.size() == 1) self.arrived_.set_value();
    }
    if (self.answers_ == Answers::AtOnce) {
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1U));
    }
    // Kept, never answered.
    self.waiting_.push_back(invocation);
}

}  // namespace shell_test
