#pragma once
// dunst, the notification server of many desktops, as the test's own: the
// test starts it on its private session bus and X display with a
// configuration of its own, and reads back what dunst showed.
#include <gio/gio.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "handles/glib.h"

namespace shell_test {

class Dunst {
  public:
    struct Settings {
        // dunst's "markup": "full" reads the body as markup and lists
        // "body-markup" among its capabilities, "no" does neither.
        std::string markup;
        // Where dunst looks for an icon named by a notification.
        std::filesystem::path icon_folder;
    };
    // What dunst could not do; `cannot_start` where it is not installed
    // or ended before taking the server's name.
    struct Failure {
        bool cannot_start = false;
        std::string text;
    };
    // Starts dunst with its files in `folder`, and returns once it holds
    // org.freedesktop.Notifications. Fails (not as cannot_start) when
    // something else holds the name, or dunst neither takes it nor ends
    // within the limit.
    static std::expected<std::unique_ptr<Dunst>, Failure> start(
        const Settings& settings, const std::filesystem::path& folder);
    // Stops dunst if finish() did not.
    ~Dunst();
    Dunst(const Dunst&) = delete;
    Dunst& operator=(const Dunst&) = delete;

    // One notification as dunst took it in and drew it.
    struct Shown {
        std::string app_name;
        std::string icon;           // the icon name as the notification gave it
        std::string icon_path;      // the file dunst drew it from; empty if none
        std::string desktop_entry;  // the "desktop-entry" hint
        // The text dunst draws, its configured format filled in and its
        // markup read as Pango reads it; an error where Pango cannot read
        // that markup, so that dunst draws it stripped of its tags.
        std::expected<std::string, std::string> text;
    };
    // Closes every notification shown, reads dunst's history, stops dunst
    // and reads what it printed of each: oldest first.
    [[nodiscard]] std::expected<std::vector<Shown>, Failure> finish();

  private:
    Dunst() = default;
    bool wait_until_ended();

    handles::GObjectPtr<GDBusConnection> bus_;
    handles::GObjectPtr<GSubprocess> process_;
    std::filesystem::path printed_;
    std::filesystem::path log_;
    // Set by the process's wait, which may outlive the object when dunst
    // does not end in time.
    std::shared_ptr<bool> ended_ = std::make_shared<bool>(false);
};

}  // namespace shell_test
