/* Stands in for the desktop's panel on the session bus: owns the
 * StatusNotifier watcher, says "watching" once it does, and for every item
 * that registers prints one line of JSON with what a panel reads to draw
 * it: {"service":..., "iconName":..., "pixmaps":[[width, height, "ARGB in
 * hex"], ...]}. It gives up after the seconds given. The end-to-end suite's
 * eye on the tray icon.
 *   tray_watch [seconds] */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

static const char kWatcher[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "</interface></node>";

static GMainLoop* loop;

static GVariant* item_property(GDBusConnection* bus, const char* service, const char* name) {
    GError* error = NULL;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
    if (reply == NULL) {
        fprintf(stderr, "tray_watch: %s of %s: %s\n", name, service, error->message);
        g_error_free(error);
        return NULL;
    }
    GVariant* value = NULL;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

/* Read in a thread of its own: the item answers from its process, and this
 * loop must stay free to answer the registration first. */
static gpointer describe(gpointer data) {
    char* service = data;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    GVariant* name = item_property(bus, service, "IconName");
    GVariant* pixmaps = item_property(bus, service, "IconPixmap");
    GString* line = g_string_new(NULL);
    gchar* quoted = g_strescape(service, NULL);
    g_string_append_printf(line, "{\"service\":\"%s\",\"iconName\":", quoted);
    g_free(quoted);
    if (name != NULL && g_variant_is_of_type(name, G_VARIANT_TYPE_STRING)) {
        quoted = g_strescape(g_variant_get_string(name, NULL), NULL);
        g_string_append_printf(line, "\"%s\"", quoted);
        g_free(quoted);
    } else {
        g_string_append(line, "null");
    }
    g_string_append(line, ",\"pixmaps\":[");
    if (pixmaps != NULL && g_variant_is_of_type(pixmaps, G_VARIANT_TYPE("a(iiay)"))) {
        for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
            GVariant* entry = g_variant_get_child_value(pixmaps, i);
            gint32 width = 0, height = 0;
            g_variant_get_child(entry, 0, "i", &width);
            g_variant_get_child(entry, 1, "i", &height);
            GVariant* bytes = g_variant_get_child_value(entry, 2);
            gsize length = 0;
            const guint8* pixels = g_variant_get_fixed_array(bytes, &length, 1);
            g_string_append_printf(line, "%s[%d,%d,\"", i ? "," : "", width, height);
            for (gsize b = 0; b < length; ++b) g_string_append_printf(line, "%02x", pixels[b]);
            g_string_append(line, "\"]");
            g_variant_unref(bytes);
            g_variant_unref(entry);
        }
    }
    g_string_append(line, "]}");
    printf("%s\n", line->str);
    fflush(stdout);
    g_string_free(line, TRUE);
    if (name != NULL) g_variant_unref(name);
    if (pixmaps != NULL) g_variant_unref(pixmaps);
    g_object_unref(bus);
    g_free(service);
    return NULL;
}

static void on_method(GDBusConnection* bus, const gchar* sender, const gchar* path,
                      const gchar* interface, const gchar* method, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer data) {
    (void)bus, (void)path, (void)interface, (void)data;
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* service = NULL;
        g_variant_get(parameters, "(&s)", &service);
        /* An item may give its object path instead of its name. */
        const gchar* name = service[0] == '/' ? sender : service;
        g_thread_unref(g_thread_new("describe", describe, g_strdup(name)));
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* on_property(GDBusConnection* bus, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* property, GError** error,
                             gpointer data) {
    (void)bus, (void)sender, (void)path, (void)interface, (void)error, (void)data;
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) {
        return g_variant_new_boolean(TRUE);
    }
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(NULL, 0);
}

static void on_acquired(GDBusConnection* bus, const gchar* name, gpointer data) {
    (void)bus, (void)name, (void)data;
    printf("watching\n");
    fflush(stdout);
}

static void on_lost(GDBusConnection* bus, const gchar* name, gpointer data) {
    (void)bus, (void)data;
    fprintf(stderr, "tray_watch: %s is not ours\n", name);
    exit(1);
}

static gboolean give_up(gpointer data) {
    (void)data;
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    const guint seconds = argc > 1 ? (guint)atoi(argv[1]) : 60;
    GError* error = NULL;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (bus == NULL) {
        fprintf(stderr, "tray_watch: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcher, NULL);
    static const GDBusInterfaceVTable vtable = {on_method, on_property, NULL, {0}};
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      NULL, NULL, NULL);
    g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                 G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_acquired, on_lost, NULL,
                                 NULL);
    loop = g_main_loop_new(NULL, FALSE);
    g_timeout_add_seconds(seconds, give_up, NULL);
    g_main_loop_run(loop);
    return 0;
}
