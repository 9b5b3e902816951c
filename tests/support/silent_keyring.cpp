#include "support/silent_keyring.h"

#include <gio/gio.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "support/bus_service.h"

namespace support {

namespace {

constexpr char kName[] = "org.freedesktop.secrets";
constexpr char kServicePath[] = "/org/freedesktop/secrets";
constexpr char kCollectionPath[] = "/org/freedesktop/secrets/collection/login";
constexpr char kItemPath[] = "/org/freedesktop/secrets/collection/login/1";
constexpr char kPromptPath[] = "/org/freedesktop/secrets/prompt/u1";
constexpr char kSessionPath[] = "/org/freedesktop/secrets/session/s1";

// The parts of the Secret Service API that a client reading one entry asks
// for.
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/>
      <arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/>
      <arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/>
      <arg name="collection" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window_id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed">
      <arg name="dismissed" type="b"/>
      <arg name="result" type="v"/>
    </signal>
  </interface>
</node>)xml";

GDBusNodeInfo* node() {
    static GDBusNodeInfo* const info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return info;
}

GVariant* no_paths() { return g_variant_new_objv(nullptr, 0); }

GVariant* one_path(const char* path) { return g_variant_new_objv(&path, 1); }

void emit_dismissed(GDBusConnection* bus) {
    g_dbus_connection_emit_signal(bus, nullptr, kPromptPath, "org.freedesktop.Secret.Prompt",
                                  "Completed", g_variant_new("(bv)", TRUE, no_paths()), nullptr);
}

}  // namespace

struct PrivateSessionBus::Daemon {
    GTestDBus* bus = nullptr;
};

void PrivateSessionBus::SetUp() {
    daemon_ = std::make_shared<Daemon>();
    daemon_->bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(daemon_->bus);
}

// The bus stays up until the process ends, when GLib's watcher of the test
// bus ends the daemon: libsecret keeps the shared connection to the end, and
// that connection ends the process when its bus goes away.
void PrivateSessionBus::TearDown() {}

struct SilentKeyring::Service {
    std::atomic<int> prompts{0};
    std::atomic<bool> dismiss_at_once{false};
    // The connection the prompts came in on, for dismissing them from the
    // test's thread; GDBus lets any thread emit on it.
    std::atomic<GDBusConnection*> prompted_on{nullptr};
    // Last, so that it ends first, before what its thread uses.
    std::optional<BusService> bus;

    static void on_method(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                                 const gchar* property, GError** error, gpointer self);
};

SilentKeyring::SilentKeyring() : service_(std::make_unique<Service>()) {
    static const GDBusInterfaceVTable vtable = {
        &Service::on_method, &Service::on_property, nullptr, {}};
    Service* service = service_.get();
    std::vector<BusService::Object> objects;
    const char* const paths[] = {kServicePath, kCollectionPath, kItemPath, kPromptPath};
    for (int i = 0; i < 4; ++i) {
        objects.push_back({paths[i], node()->interfaces[i], &vtable, service});
    }
    service_->bus.emplace(kName, std::move(objects), [service](GDBusConnection* bus) {
        // The keyring goes away: a prompt a client still waits on ends
        // dismissed, as when a real keyring daemon quits.
        if (service->prompts.load() == 0) return;
        emit_dismissed(bus);
    });
}

SilentKeyring::~SilentKeyring() = default;

bool SilentKeyring::owned() const { return service_->bus->owned(); }

int SilentKeyring::prompts_started() const { return service_->prompts.load(); }

void SilentKeyring::dismiss_prompts() {
    service_->dismiss_at_once = true;
    if (GDBusConnection* bus = service_->prompted_on.load()) emit_dismissed(bus);
}

void SilentKeyring::Service::on_method(GDBusConnection* bus, const gchar*, const gchar*,
                                       const gchar*, const gchar* method, GVariant* parameters,
                                       GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<Service*>(data);
    const std::string name = method;
    if (name == "OpenSession") {
        const gchar* algorithm = nullptr;
        g_variant_get_child(parameters, 0, "&s", &algorithm);
        if (std::string(algorithm) != "plain") {
            return g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.NotSupported", "plain sessions only");
        }
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(vo)", g_variant_new_string(""), kSessionPath));
    }
    if (name == "SearchItems") {
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@ao@ao)", no_paths(), one_path(kItemPath)));
    }
    if (name == "Unlock") {
        return g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@aoo)", no_paths(), kPromptPath));
    }
    if (name == "ReadAlias") {
        return g_dbus_method_invocation_return_value(invocation,
                                                     g_variant_new("(o)", kCollectionPath));
    }
    if (name == "Prompt") {
        // Shown, and never answered: no Completed follows until the test
        // dismisses the prompts or the keyring goes away.
        ++self.prompts;
        self.prompted_on = bus;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (self.dismiss_at_once) emit_dismissed(bus);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* SilentKeyring::Service::on_property(GDBusConnection*, const gchar*, const gchar* path,
                                              const gchar*, const gchar* property, GError** error,
                                              gpointer) {
    const std::string name = property;
    if (name == "Collections") return one_path(kCollectionPath);
    if (name == "Items") return one_path(kItemPath);
    if (name == "Locked") return g_variant_new_boolean(TRUE);
    if (name == "Label") return g_variant_new_string("Login");
    if (name == "Created" || name == "Modified") return g_variant_new_uint64(0);
    if (name == "Attributes" && std::string(path) == kItemPath) {
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", "app.quenmarlo.agent");
        return g_variant_builder_end(&attributes);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
}

}  // namespace support
