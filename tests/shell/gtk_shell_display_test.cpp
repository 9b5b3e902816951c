// The GTK shell's loop, windows, monitors, tray and dialogs, on a real X
// server (Xvfb) with no window manager or tray host; its notifications
// are tested in gtk_notifications_display_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtk_harness.h"
#include "shell/gtk/gobject_ptr.h"
#include "support/temp_dir.h"

// Last: Xlib's macros (None, Bool, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace {

using shell::Json;
using shell::WindowEventKind;
using shell_test::page_window;
using shell_test::ShellRun;

std::vector<shell::IconImage> product_icons() {
    return {shell::product_icon_images().begin(), shell::product_icon_images().end()};
}

shell::WindowDescription blank_window(const std::string& label) {
    auto description = page_window(label, "none");
    description.x = 100;
    description.y = 100;
    return description;
}

TEST(GtkShellLoop, PostedWorkRunsOnTheMainThreadAndTheFirstExitStatusWins) {
    ShellRun run;
    const auto main_thread = std::this_thread::get_id();
    std::optional<std::thread::id> ran_on;
    std::thread poster;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        poster = std::thread([&] {
            EXPECT_TRUE(shell.post([&] {
                ran_on = std::this_thread::get_id();
                shell.request_exit(7);
                shell.request_exit(9);
            }));
        });
        return {};
    };
    const auto status = run.run();
    poster.join();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(*status, 7);
    EXPECT_EQ(ran_on, main_thread);
}

// A worker that sends events while the main thread waits for that worker (as
// a main-thread command would wait for a lock the worker holds) must not
// deadlock: events are handed over, not waited for.
TEST(GtkShellLoop, EventsFromAnotherThreadDoNotWaitForTheMainThread) {
    ShellRun run(std::chrono::seconds(20));
    run.config.windows = {blank_window("main")};
    std::promise<void> main_waits;
    std::promise<void> events_sent;
    std::thread worker;
    std::optional<bool> missing_window_refused;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.post([&] {
            main_waits.set_value();
            events_sent.get_future().wait();
        }));
        worker = std::thread([&] {
            main_waits.get_future().wait();
            EXPECT_TRUE(shell.emit("status-changed", nullptr));
            EXPECT_TRUE(shell.emit_to("main", "today-break", Json("meal")));
            missing_window_refused = !shell.emit_to("nowhere", "today-break", nullptr).has_value();
            events_sent.set_value();
            shell.request_exit(0);
        });
        return {};
    };
    const auto status = run.run();
    worker.join();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(missing_window_refused, true);
}

TEST(GtkShellLoop, DelayedWorkRunsOnTheMainThreadOnceItsDelayHasPassed) {
    ShellRun run;
    const auto main_thread = std::this_thread::get_id();
    std::optional<std::thread::id> ran_on;
    std::chrono::steady_clock::duration waited{};
    std::thread poster;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        poster = std::thread([&] {
            const auto asked = std::chrono::steady_clock::now();
            // Still waiting when the loop ends: it never runs.
            EXPECT_TRUE(shell.post_after(std::chrono::hours(1), [] { ADD_FAILURE(); }));
            EXPECT_TRUE(shell.post_after(std::chrono::milliseconds(50), [&, asked] {
                ran_on = std::this_thread::get_id();
                waited = std::chrono::steady_clock::now() - asked;
                shell.request_exit(0);
            }));
        });
        return {};
    };
    const auto status = run.run();
    poster.join();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(ran_on, main_thread);
    EXPECT_GE(waited, std::chrono::milliseconds(50));
}

TEST(GtkShellLoop, ASetupErrorEndsTheRunWithItsText) {
    ShellRun run;
    run.config.windows = {blank_window("main")};
    bool windows_existed = false;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        windows_existed = shell.has_window("main");
        return std::unexpected("the database is locked");
    };
    const auto status = run.run();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, shell::gtk::RunErrorKind::Setup);
    EXPECT_EQ(status.error().user_text(), "Failed to setup app: the database is locked");
    EXPECT_TRUE(windows_existed) << "the configured windows exist before setup runs";
}

TEST(GtkShellLoop, TwoConfiguredWindowsWithOneLabelAreASetupError) {
    ShellRun run;
    run.config.windows = {blank_window("main"), blank_window("main")};
    bool setup_ran = false;
    run.setup = [&](shell::gtk::GtkShell&) -> std::expected<void, std::string> {
        setup_ran = true;
        return {};
    };
    const auto status = run.run();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, shell::gtk::RunErrorKind::Setup);
    EXPECT_FALSE(setup_ran);
}

TEST(GtkShellWindows, FollowTheirDescriptionAndTheShowAndHideCalls) {
    ShellRun run;
    auto main = blank_window("main");
    main.title = "Vostrel Halyx";
    auto popover = blank_window("popover");
    popover.visible = false;
    popover.decorations = false;
    popover.skip_taskbar = true;
    popover.resizable = false;
    run.config.windows = {main, popover};
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.has_window("main"));
        EXPECT_FALSE(shell.has_window("settings"));
        EXPECT_EQ(shell.window_visible("main"), true);
        EXPECT_EQ(shell.window_visible("popover"), false);

        auto* main_window = shell.window("main")->gtk_window();
        EXPECT_STREQ(gtk_window_get_title(main_window), "Vostrel Halyx");
        EXPECT_TRUE(gtk_window_get_decorated(main_window));
        auto* popover_window = shell.window("popover")->gtk_window();
        EXPECT_FALSE(gtk_window_get_decorated(popover_window));
        EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(popover_window));
        EXPECT_TRUE(gtk_window_get_skip_pager_hint(popover_window));

        EXPECT_TRUE(shell.show_window("popover"));
        EXPECT_EQ(shell.window_visible("popover"), true);
        // The window manager is told the one size it may have.
        GdkWindow* gdk_popover = gtk_widget_get_window(GTK_WIDGET(popover_window));
        XSizeHints hints{};
        long supplied = 0;
        EXPECT_TRUE(XGetWMNormalHints(GDK_WINDOW_XDISPLAY(gdk_popover), GDK_WINDOW_XID(gdk_popover),
                                      &hints, &supplied));
        EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
        EXPECT_EQ(std::pair(hints.min_width, hints.min_height),
                  std::pair(popover.width, popover.height));
        EXPECT_EQ(std::pair(hints.max_width, hints.max_height),
                  std::pair(popover.width, popover.height));
        EXPECT_TRUE(shell.hide_window("popover"));
        EXPECT_EQ(shell.window_visible("popover"), false);
        EXPECT_TRUE(shell.focus_window("popover"));
        EXPECT_EQ(shell.window_visible("popover"), true) << "focusing presents the window";

        const auto duplicate = shell.create_window(blank_window("main"));
        EXPECT_FALSE(duplicate);
        EXPECT_TRUE(shell.create_window(blank_window("settings")));
        EXPECT_TRUE(shell.has_window("settings"));

        const auto missing = shell.show_window("nowhere");
        EXPECT_FALSE(missing);
        if (!missing) {
            EXPECT_EQ(missing.error().message, "There is no window \"nowhere\"");
        }
        EXPECT_FALSE(shell.window_visible("nowhere"));
        shell.request_exit(0);
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(*status, 0);
}

// _NET_WM_ICON as the window manager reads it: for each drawing its width,
// its height and its pixels as ARGB in one 32-bit value each.
std::map<int, std::vector<unsigned long>> window_icons(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::map<int, std::vector<unsigned long>> icons;
    if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk_window),
                           XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &left, &data) != Success ||
        data == nullptr) {
        return icons;
    }
    // Format 32 comes as longs, whatever their width.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i + 2 <= count;) {
        const auto width = values[i];
        const auto height = values[i + 1];
        i += 2;
        if (width != height || i + width * height > count) break;
        // Only the low 32 bits are the value; GDK writes them through a
        // signed long.
        auto& pixels = icons[static_cast<int>(width)];
        for (unsigned long p = 0; p < width * height; ++p)
            pixels.push_back(values[i + p] & 0xffffffffUL);
        i += width * height;
    }
    XFree(data);
    return icons;
}

// Every window carries the product's drawings, whether made from the
// configuration or later, so the window list and the switcher show them
// without an installed icon theme.
TEST(GtkShellWindows, CarryTheProductsIcon) {
    ShellRun run;
    run.config.windows = {blank_window("main")};
    std::map<std::string, std::map<int, std::vector<unsigned long>>> icons;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.create_window(blank_window("today")));
        for (const char* label : {"main", "today"}) {
            EXPECT_TRUE(shell.show_window(label));
            icons[label] = window_icons(shell.window(label)->gtk_window());
        }
        shell.request_exit(0);
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    std::map<int, std::vector<unsigned long>> expected;
    for (const auto& image : shell::product_icon_images()) {
        auto& pixels = expected[image.size];
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            const auto& p = image.rgba;
            pixels.push_back((static_cast<unsigned long>(p[i + 3]) << 24) |
                             (static_cast<unsigned long>(p[i]) << 16) |
                             (static_cast<unsigned long>(p[i + 1]) << 8) | p[i + 2]);
        }
    }
    ASSERT_EQ(expected.size(), 4U);
    for (const char* label : {"main", "today"}) {
        for (const auto& [size, pixels] : expected) {
            const auto& shown = icons[label][size];
            ASSERT_EQ(shown.size(), pixels.size()) << label << ": no " << size << " px drawing";
            const auto differs = std::ranges::mismatch(shown, pixels);
            EXPECT_TRUE(differs.in1 == shown.end())
                << label << " at " << size << " px, pixel " << (differs.in1 - shown.begin()) << ": "
                << std::hex << *differs.in1 << " instead of " << *differs.in2;
        }
    }
}

TEST(GtkShellWindows, CallsFromAnotherThreadWaitForTheMainThread) {
    ShellRun run;
    run.config.windows = {blank_window("main")};
    std::thread worker;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        worker = std::thread([&] {
            EXPECT_TRUE(shell.has_window("main"));
            EXPECT_TRUE(shell.hide_window("main"));
            EXPECT_EQ(shell.window_visible("main"), false);
            EXPECT_TRUE(shell.create_window(blank_window("today")));
            EXPECT_TRUE(shell.has_window("today"));
            EXPECT_FALSE(shell.monitors().empty());
            shell.request_exit(0);
        });
        return {};
    };
    const auto status = run.run();
    worker.join();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(*status, 0);
}

TEST(GtkShellWindows, MovesAndResizesComeBackAsWindowEvents) {
    ShellRun run;
    run.config.windows = {blank_window("main")};
    std::optional<shell::Rect> moved;
    std::optional<shell::Rect> resized;
    run.window_event = [&](shell::Shell& shell, const std::string& label,
                           const shell::WindowEvent& event) {
        if (label != "main") return false;
        if (event.kind == WindowEventKind::Moved && event.geometry.x == 200) moved = event.geometry;
        if (event.kind == WindowEventKind::Resized && event.geometry.width == 500) {
            resized = event.geometry;
        }
        if (moved && resized) shell.request_exit(0);
        return false;
    };
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.set_window_position("main", 200, 150));
        EXPECT_TRUE(shell.set_window_size("main", 500, 350));
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);
    ASSERT_TRUE(moved && resized);
    EXPECT_EQ(moved->y, 150);
    EXPECT_EQ(resized->height, 350);
}

// The popover is a window the user may not resize, hidden until its page
// reports its height: it must come up at that height.
TEST(GtkShellWindows, AFixedSizeWindowResizedWhileHiddenIsShownAtItsNewSize) {
    ShellRun run;
    auto popover = blank_window("main");
    popover.resizable = false;
    popover.visible = false;
    popover.width = 340;
    popover.height = 480;
    run.config.windows = {popover};
    std::optional<std::pair<int, int>> shown;
    run.window_event = [&](shell::Shell& shell, const std::string& label,
                           const shell::WindowEvent& event) {
        if (label != "main" || shown ||
            (event.kind != WindowEventKind::Moved && event.kind != WindowEventKind::Resized)) {
            return false;
        }
        GdkWindow* window = gtk_widget_get_window(
            GTK_WIDGET(static_cast<shell::gtk::GtkShell&>(shell).window("main")->gtk_window()));
        shown = {gdk_window_get_width(window), gdk_window_get_height(window)};
        shell.request_exit(0);
        return false;
    };
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.set_window_size("main", 340, 375));
        EXPECT_TRUE(shell.set_window_position("main", 300, 200));
        EXPECT_TRUE(shell.show_window("main"));
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, std::make_pair(340, 375));
}

// Drawing a view before its page has a frame holds the main thread until the
// web process answers, and the web process may be waiting for the page's
// files from that thread: a window is mapped once its page has loaded, and
// counts as visible meanwhile. Only a focus, asked for at once, maps before.
TEST(GtkShellWindows, AVisibleWindowIsMappedOnceItsPageHasLoaded) {
    struct Case {
        std::string label;
        bool described_visible;
        std::function<void(shell::gtk::GtkShell&, const std::string&)> before_load;
        bool visible_before_load;
        bool mapped_before_load;
        bool mapped_at_load;
    };
    const auto nothing = [](shell::gtk::GtkShell&, const std::string&) {};
    const std::vector<Case> cases = {
        {"described-visible", true, nothing, true, false, true},
        {"shown", false,
         [](shell::gtk::GtkShell& shell, const std::string& label) {
             EXPECT_TRUE(shell.show_window(label));
         },
         true, false, true},
        {"shown-then-hidden", true,
         [](shell::gtk::GtkShell& shell, const std::string& label) {
             EXPECT_TRUE(shell.hide_window(label));
         },
         false, false, false},
        {"focused", false,
         [](shell::gtk::GtkShell& shell, const std::string& label) {
             EXPECT_TRUE(shell.focus_window(label));
         },
         true, true, true},
    };
    struct Watch {
        shell::gtk::GtkShell* shell = nullptr;
        std::string label;
        std::optional<bool> mapped_at_load;
        std::size_t* waiting = nullptr;
    };
    std::vector<Watch> watches(cases.size());
    std::size_t waiting = cases.size();

    ShellRun run;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            auto description = blank_window(c.label);
            description.visible = c.described_visible;
            EXPECT_TRUE(shell.create_window(description));
            c.before_load(shell, c.label);
            GtkWidget* window = GTK_WIDGET(shell.window(c.label)->gtk_window());
            EXPECT_EQ(shell.window_visible(c.label), c.visible_before_load) << c.label;
            EXPECT_EQ(gtk_widget_get_mapped(window) != FALSE, c.mapped_before_load) << c.label;

            watches[i] = Watch{&shell, c.label, std::nullopt, &waiting};
            // After the window's own handler, which maps a window waiting for
            // its page.
            g_signal_connect(shell.window(c.label)->view(), "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                 auto& watch = *static_cast<Watch*>(data);
                                 if (event != WEBKIT_LOAD_FINISHED || watch.mapped_at_load) return;
                                 watch.mapped_at_load =
                                     gtk_widget_get_mapped(GTK_WIDGET(
                                         watch.shell->window(watch.label)->gtk_window())) != FALSE;
                                 if (--*watch.waiting == 0) watch.shell->request_exit(0);
                             }),
                             &watches[i]);
        }
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(watches[i].mapped_at_load, cases[i].mapped_at_load) << cases[i].label;
    }
}

TEST(GtkShellWindows, FocusMovesBetweenWindowsAsEvents) {
    ShellRun run;
    auto today = blank_window("today");
    today.x = 600;
    run.config.windows = {blank_window("main"), today};
    std::vector<std::pair<std::string, WindowEventKind>> focus;
    run.window_event = [&](shell::Shell& shell, const std::string& label,
                           const shell::WindowEvent& event) {
        if (event.kind != WindowEventKind::Focused && event.kind != WindowEventKind::Unfocused) {
            return false;
        }
        focus.emplace_back(label, event.kind);
        if (label == "main" && event.kind == WindowEventKind::Focused) {
            shell.focus_window("today");
        }
        if (label == "today" && event.kind == WindowEventKind::Focused) shell.request_exit(0);
        return false;
    };
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.focus_window("main"));
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);
    const std::vector<std::pair<std::string, WindowEventKind>> expected = {
        {"main", WindowEventKind::Focused},
        {"main", WindowEventKind::Unfocused},
        {"today", WindowEventKind::Focused},
    };
    EXPECT_EQ(focus, expected);
}

TEST(GtkShellWindows, ACloseRequestAsksTheProgramWhichMayKeepTheWindow) {
    ShellRun run;
    auto popover = blank_window("popover");
    popover.visible = false;
    run.config.windows = {blank_window("main"), blank_window("owner"), popover};
    std::vector<std::pair<std::string, WindowEventKind>> events;
    run.window_event = [&](shell::Shell&, const std::string& label,
                           const shell::WindowEvent& event) {
        if (event.kind != WindowEventKind::CloseRequested &&
            event.kind != WindowEventKind::Destroyed) {
            return false;
        }
        events.emplace_back(label, event.kind);
        return label != "owner";
    };
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.close_window("main"));
        EXPECT_TRUE(shell.has_window("main")) << "the program kept it";
        EXPECT_TRUE(shell.close_window("popover"));
        EXPECT_TRUE(shell.has_window("popover")) << "a hidden window is asked too";
        EXPECT_TRUE(shell.close_window("owner"));
        EXPECT_FALSE(shell.has_window("owner"));
        EXPECT_TRUE(shell.destroy_window("main"));
        EXPECT_FALSE(shell.has_window("main"));
        EXPECT_FALSE(shell.destroy_window("main"));
        shell.request_exit(0);
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    const std::vector<std::pair<std::string, WindowEventKind>> expected = {
        {"main", WindowEventKind::CloseRequested},  {"popover", WindowEventKind::CloseRequested},
        {"owner", WindowEventKind::CloseRequested}, {"owner", WindowEventKind::Destroyed},
        {"main", WindowEventKind::Destroyed},
    };
    EXPECT_EQ(events, expected) << "no events for the windows that go with the loop";
}

TEST(GtkShellWindows, TheirWidgetsAndViewsAreReleasedWhenTheRunEnds) {
    ShellRun run;
    run.config.windows = {blank_window("main")};
    struct Watch {
        int finalized = 0;
        static void gone(gpointer self, GObject*) { ++static_cast<Watch*>(self)->finalized; }
    } watch;
    int watched = 0;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.create_window(blank_window("today")));
        EXPECT_TRUE(
            shell.create_tray({{"quit", "Quit"}}, product_icons(), [](const std::string&) {}, {}));
        for (const char* label : {"main", "today"}) {
            g_object_weak_ref(G_OBJECT(shell.window(label)->gtk_window()), &Watch::gone, &watch);
            g_object_weak_ref(G_OBJECT(shell.window(label)->view()), &Watch::gone, &watch);
            watched += 2;
        }
        g_object_weak_ref(G_OBJECT(shell.tray()->menu()), &Watch::gone, &watch);
        ++watched;
        // One window goes before the end, the other with the loop.
        EXPECT_TRUE(shell.destroy_window("today"));
        shell.request_exit(0);
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(watch.finalized, watched);
}

// Compositing on software GL would load the whole GL rasteriser into every
// web process; the pages are small enough to be drawn without it.
TEST(GtkShellWindows, TheirViewsNeverUseHardwareAcceleration) {
    ShellRun run;
    run.config.windows = {blank_window("main")};
    std::vector<WebKitHardwareAccelerationPolicy> policies;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        EXPECT_TRUE(shell.create_window(blank_window("today")));
        for (const char* label : {"main", "today"}) {
            policies.push_back(webkit_settings_get_hardware_acceleration_policy(
                webkit_web_view_get_settings(shell.window(label)->view())));
        }
        shell.request_exit(0);
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(policies, (std::vector{WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER}));
}

TEST(GtkShellMonitors, DescribeTheXvfbScreenAndTheWindowsOnIt) {
    ShellRun run;
    run.config.windows = {blank_window("main")};
    std::vector<shell::Monitor> monitors;
    shell::Result<std::optional<shell::Monitor>> of_window = std::optional<shell::Monitor>{};
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        monitors = shell.monitors();
        of_window = shell.window_monitor("main");
        shell.request_exit(0);
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(monitors.size(), 1U);
    // The test runs Xvfb with one 1280x1024 screen.
    EXPECT_EQ(monitors[0].geometry, (shell::Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(monitors[0].work_area, (shell::Rect{0, 0, 1280, 1024})) << "no panels";
    EXPECT_EQ(monitors[0].scale, 1.0);
    EXPECT_FALSE(monitors[0].name.empty());
    ASSERT_TRUE(of_window);
    ASSERT_TRUE(*of_window);
    EXPECT_EQ((*of_window)->geometry, monitors[0].geometry);
}

TEST(GtkShellTray, ItemsCanBeRenamedAndClickedWithoutATrayHost) {
    ShellRun run;
    std::vector<std::string> labels;
    std::vector<std::string> clicked;
    std::optional<std::thread::id> clicked_on;
    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        const auto created = shell.create_tray(
            {{"open", "Open Vostrel Halyx"}, {"timer", "No timer"}, {"quit", "Quit"}},
            product_icons(),
            [&](const std::string& id) {
                clicked.push_back(id);
                clicked_on = std::this_thread::get_id();
            },
            {});
        if (!created) return std::unexpected(created.error().message);
        EXPECT_TRUE(shell.set_tray_item_text("timer", "Timer running: 0:05"));
        EXPECT_FALSE(shell.set_tray_item_text("missing", "x"));

        const handles::GListPtr children(
            gtk_container_get_children(GTK_CONTAINER(shell.tray()->menu())));
        for (GList* item = children.get(); item != nullptr; item = item->next) {
            labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
        }
        if (labels.size() == 3) {
            gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(children.get(), 2)));
        }
        shell.request_exit(0);
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Open Vostrel Halyx", "Timer running: 0:05", "Quit"}));
    EXPECT_EQ(clicked, std::vector<std::string>{"quit"});
    EXPECT_EQ(clicked_on, std::this_thread::get_id());
}

// The GTK dialog behind a native file dialog (GTK's fallback when no portal
// is in use), found among the toplevel windows by what it does.
GtkWidget* gtk_dialog_for(GtkFileChooserAction action) {
    GtkWidget* found = nullptr;
    const handles::GListPtr list(gtk_window_list_toplevels());
    for (GList* item = list.get(); item != nullptr; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
            gtk_file_chooser_get_action(GTK_FILE_CHOOSER(item->data)) == action) {
            found = GTK_WIDGET(item->data);
        }
    }
    return found;
}

TEST(GtkShellDialogs, OfferTheSuggestedNameAndAnswerOnTheMainThread) {
    support::TempDir folder;
    ShellRun run;
    run.config.windows = {blank_window("main")};
    std::vector<std::optional<std::filesystem::path>> answers;
    std::vector<std::thread::id> answered_on;
    const shell::FileFilter filter{"CSV files", {"csv"}};
    auto record = [&](std::optional<std::filesystem::path> path) {
        answers.push_back(std::move(path));
        answered_on.push_back(std::this_thread::get_id());
    };

    // What the member does once the save dialog shows the folder they
    // picked (GTK takes a new folder on asynchronously): keep the suggested
    // name and accept, then cancel the open dialog. The answers are given as
    // the native dialogs give them; GTK's own dialog would first check the
    // typed name asynchronously, which is GTK's business, not the shell's.
    struct Member {
        shell::gtk::GtkShell* shell = nullptr;
        GtkFileChooserNative* save = nullptr;
        GtkFileChooserNative* open = nullptr;

        static void on_folder(GtkFileChooser* chooser, gpointer self) {
            auto& member = *static_cast<Member*>(self);
            g_signal_handlers_disconnect_by_data(chooser, self);
            // Not from inside GTK's own handler, which goes on using the
            // dialog after it has told of the new folder.
            member.shell->post([&member] {
                g_signal_emit_by_name(member.save, "response", GTK_RESPONSE_ACCEPT);
                g_signal_emit_by_name(member.open, "response", GTK_RESPONSE_CANCEL);
                EXPECT_TRUE(member.shell->file_dialogs().open_dialogs().empty());
                member.shell->request_exit(0);
            });
        }
    } member;

    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        shell.pick_save_file("main", filter, "report.csv", record);
        shell.pick_open_file("main", filter, record);
        const auto dialogs = shell.file_dialogs().open_dialogs();
        if (dialogs.size() != 2) return std::unexpected("the dialogs did not open");
        member = Member{&shell, dialogs[0], dialogs[1]};

        for (auto* dialog : dialogs) {
            EXPECT_EQ(gtk_native_dialog_get_transient_for(GTK_NATIVE_DIALOG(dialog)),
                      shell.window("main")->gtk_window());
            GtkFileFilter* shown = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
            EXPECT_STREQ(shown != nullptr ? gtk_file_filter_get_name(shown) : "", "CSV files");
        }
        auto* save = GTK_FILE_CHOOSER(member.save);
        EXPECT_EQ(gtk_file_chooser_get_action(save), GTK_FILE_CHOOSER_ACTION_SAVE);
        EXPECT_EQ(handles::take_string(gtk_file_chooser_get_current_name(save)), "report.csv");
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(member.open)),
                  GTK_FILE_CHOOSER_ACTION_OPEN);

        GtkWidget* behind = gtk_dialog_for(GTK_FILE_CHOOSER_ACTION_SAVE);
        if (behind == nullptr) return std::unexpected("no GTK save dialog");
        g_signal_connect(behind, "current-folder-changed", G_CALLBACK(&Member::on_folder), &member);
        gtk_file_chooser_set_current_folder(save, folder.path().c_str());
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);
    ASSERT_EQ(answers.size(), 2U);
    EXPECT_EQ(answers[0], folder.path() / "report.csv");
    EXPECT_EQ(answers[1], std::nullopt) << "cancelled";
    for (const auto id : answered_on) EXPECT_EQ(id, std::this_thread::get_id());
}

// A location the dialog offers that has no path here is a choice, not a
// cancel. The desktop's portal may offer such places; GTK's own dialog does
// once it is not held to local files, as here. GLib's resource:// files are
// such places on every machine (a network place would need GVfs and a
// server).
TEST(GtkShellDialogs, ALocationThatIsNoLocalFileIsAnsweredAsAnEmptyPath) {
    ShellRun run;
    run.config.windows = {blank_window("main")};
    std::vector<std::optional<std::filesystem::path>> answers;
    const std::string folder_uri = "resource:///org/gtk/libgtk/theme/";

    struct Member {
        shell::gtk::GtkShell* shell = nullptr;
        GtkFileChooserNative* save = nullptr;
        std::optional<std::string> chosen_uri;

        static void on_folder(GtkFileChooser* chooser, gpointer self) {
            auto& member = *static_cast<Member*>(self);
            g_signal_handlers_disconnect_by_data(chooser, self);
            member.shell->post([&member] {
                member.chosen_uri =
                    handles::take_string(gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(member.save)));
                g_signal_emit_by_name(member.save, "response", GTK_RESPONSE_ACCEPT);
                member.shell->request_exit(0);
            });
        }
    } member;

    run.setup = [&](shell::gtk::GtkShell& shell) -> std::expected<void, std::string> {
        shell.pick_save_file(
            "main", shell::FileFilter{"Vostrel routines", {"json"}}, "routines.json",
            [&](std::optional<std::filesystem::path> path) { answers.push_back(std::move(path)); });
        const auto dialogs = shell.file_dialogs().open_dialogs();
        if (dialogs.size() != 1) return std::unexpected("the dialog did not open");
        member = Member{&shell, dialogs[0], std::nullopt};
        GtkWidget* behind = gtk_dialog_for(GTK_FILE_CHOOSER_ACTION_SAVE);
        if (behind == nullptr) return std::unexpected("no GTK save dialog");
        g_signal_connect(behind, "current-folder-changed", G_CALLBACK(&Member::on_folder), &member);
        gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(member.save), FALSE);
        if (!gtk_file_chooser_set_current_folder_uri(GTK_FILE_CHOOSER(member.save),
                                                     folder_uri.c_str())) {
            return std::unexpected("the dialog refused the folder");
        }
        return {};
    };
    const auto status = run.run();
    ASSERT_TRUE(status) << status.error().user_text();
    ASSERT_EQ(*status, 0);
    EXPECT_EQ(member.chosen_uri, folder_uri + "routines.json") << "the dialog held that location";
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0], std::filesystem::path()) << "not none, which would read as cancelled";
}

}  // namespace
