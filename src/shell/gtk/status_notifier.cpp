#include "shell/gtk/status_notifier.h"

#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

#include <optional>

namespace shell::gtk {

namespace {

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
// How long the item waits for its menu before it registers without it.
constexpr int kMenuChecks = 100;
constexpr guint kMenuCheckIntervalMs = 10;

// The item's side of the protocol.
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface() {
    // Parsed once and kept for the process: every item shares it.
    static GDBusNodeInfo* const node = [] {
        handles::ErrorSlot error;
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, error.out());
        if (info == nullptr)
            g_error("The tray's interface does not parse: %s", error.message().c_str());
        return info;
    }();
    return g_dbus_node_info_lookup_interface(node, kItemInterface);
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The protocol's pixmaps are ARGB32 in network byte order: each RGBA pixel
// becomes A, R, G, B.
GVariant* pixmaps_of(const std::vector<IconImage>& images) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& image : images) {
        std::vector<guint8> argb(image.rgba.size());
        for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
            argb[i] = image.rgba[i + 3];
            argb[i + 1] = image.rgba[i];
            argb[i + 2] = image.rgba[i + 1];
            argb[i + 3] = image.rgba[i + 2];
        }
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(),
                                                    sizeof(guint8));
        g_variant_builder_add(&pixmaps, "(ii@ay)", image.size, image.size, bytes);
    }
    return g_variant_builder_end(&pixmaps);
}

// The reply of a call the item made, null with `error` set when it failed;
// none when it was cancelled, since then the item is gone and its pointer
// must not be touched.
std::optional<handles::GVariantPtr> finish_call(GObject* bus, GAsyncResult* result,
                                                std::string& error) {
    handles::ErrorSlot failure;
    handles::GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, failure.out()));
    if (reply) return reply;
    if (g_error_matches(*failure.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return std::nullopt;
    error = failure.message();
    return reply;
}

// Each item of the process gets a name of its own, so that a new item never
// waits for the bus to take the old one's name back.
std::string next_bus_name() {
    static unsigned counter = 0;
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter);
}

}  // namespace

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(
    GDBusConnection* bus, const Description& description, GtkMenu* menu, OnActivate on_activate,
    OnLost on_lost) {
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem());
    item->description_ = description;
    item->bus_ = handles::GObjectPtr<GDBusConnection>::ref(bus);
    item->cancellable_ = handles::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    item->on_activate_ = std::move(on_activate);
    item->on_lost_ = std::move(on_lost);

    // The server exports on the session bus, the same connection as `bus`,
    // so the host finds the menu under the item's own name.
    item->menu_server_ =
        handles::GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(kStatusNotifierMenuPath));
    const handles::GObjectPtr<DbusmenuMenuitem> root = handles::GObjectPtr<DbusmenuMenuitem>::adopt(
        dbusmenu_gtk_parse_menu_structure(GTK_WIDGET(menu)));
    if (!item->menu_server_ || !root) {
        return std::unexpected(ShellError{"The tray menu could not be exported"});
    }
    dbusmenu_server_set_root(item->menu_server_.get(), root.get());

    static const GDBusInterfaceVTable vtable = {
        &StatusNotifierItem::on_method, &StatusNotifierItem::on_property, nullptr, {}};
    handles::ErrorSlot error;
    item->object_id_ = g_dbus_connection_register_object(
        bus, kStatusNotifierItemPath, item_interface(), &vtable, item.get(), nullptr, error.out());
    if (item->object_id_ == 0) {
        return std::unexpected(
            ShellError{"The tray icon could not be exported: " + error.message()});
    }
    item->bus_name_ = next_bus_name();
    item->name_id_ = g_bus_own_name_on_connection(
        bus, item->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        &StatusNotifierItem::on_name_acquired, &StatusNotifierItem::on_name_lost, item.get(),
        nullptr);
    return item;
}

StatusNotifierItem::~StatusNotifierItem() {
    g_cancellable_cancel(cancellable_.get());
    if (name_id_ != 0) g_bus_unown_name(name_id_);
    if (object_id_ != 0) g_dbus_connection_unregister_object(bus_.get(), object_id_);
}

void StatusNotifierItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<StatusNotifierItem*>(data);
    // Only the primary activation means something here: the host shows the
    // exported menu on a right click itself, and a middle click or a scroll
    // has no meaning for the agent.
    const bool activate = g_strcmp0(method, "Activate") == 0;
    gint32 x = 0;
    gint32 y = 0;
    if (activate) g_variant_get(parameters, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A copy, since the click may replace the tray and with it this item.
    if (activate && self.on_activate_) {
        const auto on_activate = self.on_activate_;
        on_activate(x, y);
    }
}

GVariant* StatusNotifierItem::on_property(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar* property, GError** error,
                                          gpointer data) {
    const auto& self = *static_cast<StatusNotifierItem*>(data);
    const std::string_view name(property);
    const auto text = [](const std::string& value) { return g_variant_new_string(value.c_str()); };
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return text(self.description_.id);
    if (name == "Title") return text(self.description_.title);
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName" || name == "IconThemePath" || name == "OverlayIconName" ||
        name == "AttentionIconName") {
        return g_variant_new_string("");
    }
    if (name == "IconPixmap") return pixmaps_of(self.description_.images);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self.description_.title.c_str(),
                             "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kStatusNotifierMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto& self = *static_cast<StatusNotifierItem*>(data);
    self.menu_checks_left_ = kMenuChecks;
    self.check_menu();
}

// The menu server puts its object on the bus only once its own look-up of
// the bus has come back from a worker thread, which may be after the item
// has its name. A host reads the menu as soon as the item is registered, so
// the item asks its own menu first, the way the host will.
void StatusNotifierItem::check_menu() {
    g_dbus_connection_call(bus_.get(), g_dbus_connection_get_unique_name(bus_.get()),
                           kStatusNotifierMenuPath, kMenuInterface, "GetLayout",
                           g_variant_new("(ii@as)", 0, 0, g_variant_new_strv(nullptr, 0)), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           &StatusNotifierItem::on_menu_checked, this);
}

void StatusNotifierItem::on_menu_checked(GObject* bus, GAsyncResult* result, gpointer data) {
    std::string error;
    const auto reply = finish_call(bus, result, error);
    if (!reply) return;
    auto& self = *static_cast<StatusNotifierItem*>(data);
    // A menu that never answers still leaves a clickable icon.
    if (*reply || --self.menu_checks_left_ <= 0) return self.register_item();
    self.menu_retry_ = handles::SourceId(g_timeout_add(
        kMenuCheckIntervalMs,
        [](gpointer item) -> gboolean {
            auto& again = *static_cast<StatusNotifierItem*>(item);
            again.menu_retry_.forget();
            again.check_menu();
            return G_SOURCE_REMOVE;
        },
        &self));
}

void StatusNotifierItem::register_item() {
    // Asynchronous: the watcher may answer only once this loop runs again.
    g_dbus_connection_call(bus_.get(), kStatusNotifierWatcher, kWatcherPath, kStatusNotifierWatcher,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                           &StatusNotifierItem::on_registered, this);
}

void StatusNotifierItem::on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<StatusNotifierItem*>(data)->lose();
}

void StatusNotifierItem::on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    std::string error;
    const auto reply = finish_call(bus, result, error);
    if (!reply) return;
    auto& self = *static_cast<StatusNotifierItem*>(data);
    if (!*reply) {
        g_message("The tray watcher refused the icon: %s", error.c_str());
        return self.lose();
    }
    self.registered_ = true;
}

void StatusNotifierItem::lose() {
    registered_ = false;
    // A copy: the call may destroy this item.
    const auto on_lost = on_lost_;
    if (on_lost) on_lost();
}

}  // namespace shell::gtk
