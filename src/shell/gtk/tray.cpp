#include "shell/gtk/tray.h"

namespace shell::gtk {

Result<std::unique_ptr<Tray>> Tray::create(const std::string& app_id, const std::string& title,
                                           const std::vector<TrayItem>& items, OnItem on_item) {
    std::unique_ptr<Tray> tray(new Tray());
    tray->on_item_ = std::move(on_item);
    tray->menu_ = GObjectPtr<GtkWidget>::ref_sink(gtk_menu_new());
    for (const auto& item : items) {
        auto entry = std::make_unique<Item>();
        entry->tray = tray.get();
        entry->id = item.id;
        entry->widget = gtk_menu_item_new_with_label(item.text.c_str());
        g_signal_connect(entry->widget, "activate", G_CALLBACK(&Tray::on_activate), entry.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_.get()), entry->widget);
        tray->items_.push_back(std::move(entry));
    }
    gtk_widget_show_all(tray->menu_.get());

    tray->indicator_ = GObjectPtr<AppIndicator>::adopt(app_indicator_new(
        app_id.c_str(), kTrayIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!tray->indicator_) return std::unexpected(ShellError{"The tray icon could not be created"});
    app_indicator_set_title(tray->indicator_.get(), title.c_str());
    app_indicator_set_menu(tray->indicator_.get(), tray->menu());
    app_indicator_set_status(tray->indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
    return tray;
}

Tray::~Tray() {
    for (const auto& item : items_) g_signal_handlers_disconnect_by_data(item->widget, item.get());
    if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
    indicator_.reset();
    if (menu_) gtk_widget_destroy(menu_.get());
}

Result<void> Tray::set_item_text(const std::string& id, const std::string& text) {
    for (const auto& item : items_) {
        if (item->id == id) {
            gtk_menu_item_set_label(GTK_MENU_ITEM(item->widget), text.c_str());
            return {};
        }
    }
    return std::unexpected(ShellError{"The tray has no item \"" + id + "\""});
}

void Tray::on_activate(GtkMenuItem*, gpointer data) {
    const auto& item = *static_cast<Item*>(data);
    // Copies, since the callback may replace the tray and with it this item.
    const auto on_item = item.tray->on_item_;
    const std::string id = item.id;
    if (on_item) on_item(id);
}

}  // namespace shell::gtk
