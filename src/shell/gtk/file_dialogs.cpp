#include "shell/gtk/file_dialogs.h"

#include <algorithm>
#include <cctype>

namespace shell::gtk {
namespace {

std::string upper(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void add_filter(GtkFileChooser* chooser, const FileFilter& filter) {
    if (filter.extensions.empty()) return;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& ext : filter.extensions) {
        // GTK 3 patterns are case-sensitive, and files named on other systems
        // often end in ".CSV".
        gtk_file_filter_add_pattern(gtk_filter, ("*." + ext).c_str());
        if (upper(ext) != ext) gtk_file_filter_add_pattern(gtk_filter, ("*." + upper(ext)).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
}

}  // namespace

FileDialogs::~FileDialogs() { close_all(); }

void FileDialogs::close_all() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& dialog : pending) {
        g_signal_handlers_disconnect_by_data(dialog->dialog.get(), dialog.get());
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog->dialog.get()));
    }
}

std::vector<GtkFileChooserNative*> FileDialogs::open_dialogs() const {
    std::vector<GtkFileChooserNative*> dialogs;
    for (const auto& pending : pending_) dialogs.push_back(pending->dialog.get());
    return dialogs;
}

void FileDialogs::open(GtkWindow* parent, const FileFilter& filter, Done done) {
    auto pending = std::make_unique<Pending>();
    pending->done = std::move(done);
    pending->dialog = handles::GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        "Open", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel"));
    show(std::move(pending), filter);
}

void FileDialogs::save(GtkWindow* parent, const FileFilter& filter,
                       const std::string& suggested_name, Done done) {
    auto pending = std::make_unique<Pending>();
    pending->done = std::move(done);
    pending->dialog = handles::GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        "Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
    auto* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    show(std::move(pending), filter);
}

void FileDialogs::show(std::unique_ptr<Pending> pending, const FileFilter& filter) {
    pending->owner = this;
    auto* dialog = pending->dialog.get();
    add_filter(GTK_FILE_CHOOSER(dialog), filter);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(&FileDialogs::on_response), pending.get());
    pending_.push_back(std::move(pending));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void FileDialogs::on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* raw = static_cast<Pending*>(data);
    auto& list = raw->owner->pending_;
    const auto it = std::ranges::find(list, raw, &std::unique_ptr<Pending>::get);
    if (it == list.end()) return;
    // Taken out of the list first: the callback may open the next dialog.
    std::unique_ptr<Pending> pending = std::move(*it);
    list.erase(it);
    g_signal_handlers_disconnect_by_data(dialog, raw);

    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        // A location with no path on this computer (a network place that the
        // desktop's portal offers without a local mount) is a choice all the
        // same, not a cancel: an empty path says so.
        const handles::GCharPtr name{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))};
        chosen = name ? std::filesystem::path(name.get()) : std::filesystem::path();
    }
    gtk_native_dialog_destroy(dialog);
    if (pending->done) pending->done(std::move(chosen));
}

}  // namespace shell::gtk
