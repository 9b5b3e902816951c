/* Watches the X display for the first top-level window of process PID to be
 * mapped, and prints the wall clock in nanoseconds at that moment and the
 * window's height ("mapped_ns=... height=..."). PID 0 takes the first window
 * of any process. It prints "watching" once it listens, so the process can
 * be started after it; it gives up after the seconds given. The stopwatch of
 * bench/startup.sh, and the end-to-end suite's eye on the popover's first
 * appearance.
 *   map_watch PID [seconds] */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* The window's _NET_WM_PID, or 0 when it has none. */
static unsigned long window_pid(Display* display, Window window, Atom pid_atom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    unsigned long pid = 0;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != NULL) {
        if (type == XA_CARDINAL && format == 32 && count == 1) pid = *(unsigned long*)data;
        XFree(data);
    }
    return pid;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: map_watch PID [seconds]\n");
        return 2;
    }
    const unsigned long pid = strtoul(argv[1], NULL, 10);
    const long long limit = now_ns() + (argc > 2 ? atoll(argv[2]) : 30) * 1000000000LL;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "map_watch: no display\n");
        return 1;
    }
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    printf("watching\n");
    fflush(stdout);

    struct pollfd fd = {.fd = ConnectionNumber(display), .events = POLLIN};
    while (now_ns() < limit) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify) continue;
            const long long mapped = now_ns();
            const Window window = event.xmap.window;
            const unsigned long owner = window_pid(display, window, pid_atom);
            if (owner == 0 || (pid != 0 && owner != pid)) continue;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, window, &attributes)) continue;
            printf("mapped_ns=%lld height=%d\n", mapped, attributes.height);
            XCloseDisplay(display);
            return 0;
        }
        poll(&fd, 1, 100);
    }
    fprintf(stderr, "map_watch: no window of %lu was mapped\n", pid);
    XCloseDisplay(display);
    return 1;
}
