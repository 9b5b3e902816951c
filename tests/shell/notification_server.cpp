#include "notification_server.h"

#include <algorithm>
#include <utility>

#include "handles/glib.h"

namespace shell_test {

namespace {

constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities">
      <arg name="capabilities" type="as" direction="out"/>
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
  </interface>
</node>)xml";

GDBusNodeInfo* server_node() {
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node;
}

void refuse(GDBusMethodInvocation* invocation, const char* why) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               why);
}

std::optional<std::string> desktop_entry_of(GVariant* parameters) {
    const handles::GVariantPtr hints(g_variant_get_child_value(parameters, 6));
    const gchar* entry = nullptr;
    if (!g_variant_lookup(hints.get(), "desktop-entry", "&s", &entry)) return std::nullopt;
    return entry;
}

}  // namespace

NotificationServer::NotificationServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    static const GDBusInterfaceVTable vtable = {
        &NotificationServer::on_method, nullptr, nullptr, {}};
    bus_.emplace(kName,
                 std::vector<support::BusService::Object>{
                     {kPath, server_node()->interfaces[0], &vtable, this}},
                 [this](GDBusConnection*) {
                     for (GDBusMethodInvocation* invocation : waiting_) {
                         refuse(invocation, "The test has ended");
                     }
                     for (GDBusMethodInvocation* invocation : held_) {
                         refuse(invocation, "The test has ended");
                     }
                 });
}

bool NotificationServer::wait_for_notifications(std::size_t count,
                                                std::chrono::seconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return received_.size() >= count; });
}

void NotificationServer::answer_capabilities() {
    bus_->run([this] {
        log("answered GetCapabilities");
        for (GDBusMethodInvocation* invocation : std::exchange(held_, {})) {
            answer_with_capabilities(invocation);
        }
    });
}

std::vector<NotificationServer::Received> NotificationServer::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> NotificationServer::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

void NotificationServer::log(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void NotificationServer::answer_with_capabilities(GDBusMethodInvocation* invocation) const {
    GVariantBuilder listed;
    g_variant_builder_init(&listed, G_VARIANT_TYPE("as"));
    for (const std::string& capability : behaviour_.listed) {
        g_variant_builder_add(&listed, "s", capability.c_str());
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &listed));
}

void NotificationServer::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<NotificationServer*>(data);
    const std::string name = method;
    self.log(name);
    if (name == "GetCapabilities") {
        {
            const std::lock_guard lock(self.mutex_);
            if (std::ranges::count(self.calls_, name) == 1) self.asked_.set_value();
        }
        switch (self.behaviour_.capabilities) {
            case Capabilities::AtOnce:
                return self.answer_with_capabilities(invocation);
            case Capabilities::Fail:
                return refuse(invocation, "This server cannot tell");
            case Capabilities::WhenTold:
                self.held_.push_back(invocation);
                return;
        }
    }
    if (name != "Notify") return g_dbus_method_invocation_return_value(invocation, nullptr);
    const gchar* app_name = nullptr;
    const gchar* app_icon = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 0, "&s", &app_name);
    g_variant_get_child(parameters, 2, "&s", &app_icon);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    {
        const std::lock_guard lock(self.mutex_);
        self.received_.push_back(
            Received{app_name, app_icon, summary, body, desktop_entry_of(parameters)});
        if (self.received_.size() == 1) self.arrived_.set_value();
    }
    self.changed_.notify_all();
    if (self.behaviour_.notify == Answers::AtOnce) {
        return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1U));
    }
    // Kept, never answered.
    self.waiting_.push_back(invocation);
}

}  // namespace shell_test
