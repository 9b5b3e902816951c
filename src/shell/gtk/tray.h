#pragma once
// The tray icon: an Ayatana AppIndicator with a menu of text items.
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

inline constexpr char kTrayIconName[] = "appointment-soon";

class Tray {
  public:
    using OnItem = std::function<void(const std::string& id)>;

    // Registers the indicator under `app_id`. Without a StatusNotifier host
    // (a bare X server, a desktop without a tray) the indicator stays passive
    // or falls back to the old system tray; that is not an error, the menu
    // simply has nowhere to show.
    static Result<std::unique_ptr<Tray>> create(const std::string& app_id, const std::string& title,
                                                const std::vector<TrayItem>& items, OnItem on_item);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Fails when no item has the id.
    Result<void> set_item_text(const std::string& id, const std::string& text);

    // The menu as the indicator shows it, for a look from tests.
    [[nodiscard]] GtkMenu* menu() const { return GTK_MENU(menu_.get()); }

  private:
    struct Item {
        Tray* tray = nullptr;
        std::string id;
        GtkWidget* widget = nullptr;  // owned by the menu
    };

    Tray() = default;
    static void on_activate(GtkMenuItem* widget, gpointer item);

    GObjectPtr<AppIndicator> indicator_;
    GObjectPtr<GtkWidget> menu_;
    std::vector<std::unique_ptr<Item>> items_;
    OnItem on_item_;
};

}  // namespace shell::gtk
