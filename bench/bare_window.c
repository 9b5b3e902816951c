/* The anchor of bench/startup.sh: the least a GTK 3 + WebKitGTK 4.1 program
 * does to show a page. One window, one web view with compositing off, one
 * small page served from a custom scheme. At load-finished it prints the
 * wall clock in nanoseconds ("load_finished_ns=..."), then it stays open
 * until it is sent SIGTERM, so that its memory can be read. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><main><h1>Bare page</h1><p>One window, one small page.</p></main></body></html>";

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
    (void)unused;
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
    webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
    g_object_unref(stream);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
    (void)view;
    (void)unused;
    if (event != WEBKIT_LOAD_FINISHED) return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    printf("load_finished_ns=%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fflush(stdout);
}

static gboolean on_term(gpointer unused) {
    (void)unused;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "bare");

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "settings", settings, NULL));
    g_object_unref(settings);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 340, 300);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://page/");
    gtk_widget_show_all(window);

    g_unix_signal_add(SIGTERM, on_term, NULL);
    gtk_main();
    g_object_unref(context);
    return 0;
}
