#pragma once
// Open and save dialogs through GtkFileChooserNative, which uses the desktop
// portal where one is in use and a GTK dialog otherwise.
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace shell::gtk {

class FileDialogs {
  public:
    using Done = std::function<void(std::optional<std::filesystem::path>)>;

    FileDialogs() = default;
    // Dialogs still open are closed without calling their callbacks: the loop
    // they would answer on has ended.
    ~FileDialogs();
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;

    // Main thread. `parent` may be null. `done` runs on the main thread once,
    // with none when the member cancels and an empty path when the chosen
    // location is not a file on this computer.
    void open(GtkWindow* parent, const FileFilter& filter, Done done);
    void save(GtkWindow* parent, const FileFilter& filter, const std::string& suggested_name,
              Done done);
    // Closes every open dialog without calling its callback.
    void close_all();

    // The dialogs waiting for the member, oldest first, for a look (and a
    // scripted answer) from tests.
    [[nodiscard]] std::vector<GtkFileChooserNative*> open_dialogs() const;

  private:
    struct Pending {
        FileDialogs* owner = nullptr;
        handles::GObjectPtr<GtkFileChooserNative> dialog;
        Done done;
    };

    void show(std::unique_ptr<Pending> pending, const FileFilter& filter);
    static void on_response(GtkNativeDialog* dialog, gint response, gpointer pending);

    std::vector<std::unique_ptr<Pending>> pending_;
};

}  // namespace shell::gtk
