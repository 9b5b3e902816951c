#include "notification_server.h"

namespace shell_test {

namespace {

constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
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
  </interface>
</node>)xml";

GDBusNodeInfo* server_node() {
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node;
}

}  // namespace

NotificationServer::NotificationServer(Answers answers) : answers_(answers) {
    static const GDBusInterfaceVTable vtable = {
        &NotificationServer::on_method, nullptr, nullptr, {}};
    bus_.emplace(kName,
                 std::vector<support::BusService::Object>{
                     {kPath, server_node()->interfaces[0], &vtable, this}},
                 [this](GDBusConnection*) {
                     for (GDBusMethodInvocation* invocation : waiting_) {
                         g_dbus_method_invocation_return_dbus_error(
                             invocation, "org.freedesktop.DBus.Error.Failed", "The test has ended");
                     }
                 });
}

std::vector<NotificationServer::Received> NotificationServer::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

void NotificationServer::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<NotificationServer*>(data);
    const std::string name = method;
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
