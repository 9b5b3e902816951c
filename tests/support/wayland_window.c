/* A plain window of a program named by its first argument, for the
 * compositor tests: on Wayland its app_id is that name, as an X window its
 * class is (GTK picks the backend from GDK_BACKEND as usual). */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_set_prgname(argv[1]);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
