// The application in front, under a virtual X server: a second client's
// window made active the way a window manager does it (the test sets
// _NET_ACTIVE_WINDOW on the root and _NET_WM_PID on the window), owned by a
// real child process.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) clash with GoogleTest's names: after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/x11_foreground.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

class ActiveWindow : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Before anything reads desktop entries: GIO reads them once.
        entries = new support::TempDir;
        const auto applications = entries->path() / "home" / "applications";
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(entries->path() / "system");
        std::ofstream(applications / "probe.desktop")
            << "[Desktop Entry]\nType=Application\nName=Probe Studio\nExec=sleep 1\n"
               "StartupWMClass=HalyxProbe\n";
        std::ofstream(applications / "org.example.Tallyho.desktop")
            << "[Desktop Entry]\nType=Application\nName=Tallyho Editor\nExec=sleep 2\n";
        setenv("XDG_DATA_HOME", (entries->path() / "home").c_str(), 1);
        setenv("XDG_DATA_DIRS", (entries->path() / "system").c_str(), 1);
    }
    static void TearDownTestSuite() { delete entries; }

    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "runs under xvfb-run";
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
        XMapWindow(display, window);
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
    }

    void make_active(Window active, std::optional<long> pid, const char* instance,
                     const char* window_class) {
        const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
        if (pid) {
            const long value = *pid;
            XChangeProperty(display, active, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
        } else {
            XDeleteProperty(display, active, pid_atom);
        }
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(window_class)};
        XSetClassHint(display, active, &hint);
        const long value = static_cast<long>(active);
        XChangeProperty(display, DefaultRootWindow(display),
                        XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display, False);
    }

    static support::TempDir* entries;
    Display* display = nullptr;
    Window window = 0;
    pid_t child = 0;
};

support::TempDir* ActiveWindow::entries = nullptr;

TEST_F(ActiveWindow, TheNameComesFromTheDesktopEntryOrTheExecutable) {
    struct Case {
        const char* instance;
        const char* window_class;
        std::optional<std::string> name;
    };
    for (const Case& c : {
             Case{"probe", "HalyxProbe", "Probe Studio"},   // StartupWMClass
             Case{"tallyho", "Tallyho", "Tallyho Editor"},  // the entry's file name
             Case{"nothing", "NothingKnown", "sleep"},      // the executable's base name
         }) {
        SCOPED_TRACE(c.window_class);
        make_active(window, child, c.instance, c.window_class);
        EXPECT_EQ(platform::front_app_name(), c.name);
    }
}

TEST_F(ActiveWindow, NoNameForTheAgentsOwnWindowOrAWindowWithoutOwner) {
    make_active(window, getpid(), "probe", "HalyxProbe");
    EXPECT_EQ(platform::front_app_name(), std::nullopt);
    make_active(window, std::nullopt, "probe", "HalyxProbe");
    EXPECT_EQ(platform::front_app_name(), std::nullopt);
}

TEST_F(ActiveWindow, AnActiveWindowThatIsGoneGivesNoName) {
    const Window gone =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    make_active(gone, child, "probe", "HalyxProbe");
    XDestroyWindow(display, gone);
    XSync(display, False);
    EXPECT_EQ(platform::front_app_name(), std::nullopt);
}

TEST(NoActiveWindow, WithoutTheRootPropertyThereIsNoName) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XDeleteProperty(display, DefaultRootWindow(display),
                    XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
    XSync(display, False);
    EXPECT_EQ(platform::front_app_name(), std::nullopt);
    XCloseDisplay(display);
}

}  // namespace
