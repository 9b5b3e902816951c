// Our whole screenshot (grab, compose, reduce, encode, seal) of a 1920x1080
// screen with varied content, beside scrot capturing and JPEG-encoding the
// same screen in the same run; medians of several rounds with their
// quartiles (the spread), their ratio, and the capture's peak extra resident
// memory. Run on a virtual screen:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/default/bench/capture_bench [rounds]
//
// scrot (Debian's scrot) writes its JPEG at quality 70 into a temporary
// folder that is removed at the end.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <malloc.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/screenshot.h"
#include "platform/x11_monitors.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The first and third quartiles (nearest rank), as "q1-q3": the spread.
std::string quartiles(std::vector<double> values, int digits = 1) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    char text[64];
    std::snprintf(text, sizeof text, "%.*f-%.*f", digits, values[n / 4], digits,
                  values[(3 * n) / 4]);
    return text;
}

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
long status_kb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

// Gives the heap's free memory back and sets the peak resident size to the
// current one, so that the next peak counts only what is newly touched.
void reset_peak() {
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Processor time (user and system, all threads) of this process or of its
// waited-for children, in milliseconds.
double cpu_ms(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Something like a working desktop: a gradient wallpaper, windows with title
// bars, lines of text and a photo-like patch of noise.
void draw_desktop(Display* display) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    GC gc = XCreateGC(display, root, 0, nullptr);

    // The wallpaper: an image put whole, gradients with a soft ripple.
    std::vector<std::uint32_t> wallpaper(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double ripple = 20.0 * std::sin(x / 37.0) * std::cos(y / 23.0);
            const auto r = static_cast<std::uint32_t>(
                std::clamp(40.0 + 120.0 * x / width + ripple, 0.0, 255.0));
            const auto g = static_cast<std::uint32_t>(
                std::clamp(60.0 + 100.0 * y / height - ripple, 0.0, 255.0));
            const auto b = static_cast<std::uint32_t>(
                std::clamp(180.0 - 90.0 * x / width + ripple, 0.0, 255.0));
            wallpaper[static_cast<std::size_t>(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(wallpaper.data()), width, height, 32, 0);
    XPutImage(display, root, gc, image, 0, 0, 0, 0, width, height);
    image->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image);

    // Windows with text.
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    const std::array<std::pair<int, int>, 4> corners{
        {{60, 50}, {700, 120}, {220, 560}, {1180, 480}}};
    for (const auto& [left, top] : corners) {
        const int w = 640;
        const int h = 420;
        XSetForeground(display, gc, 0xf4f4f4);
        XFillRectangle(display, root, gc, left, top, w, h);
        XSetForeground(display, gc, 0x30476b);
        XFillRectangle(display, root, gc, left, top, w, 28);
        XSetForeground(display, gc, 0xffffff);
        XDrawString(display, root, gc, left + 10, top + 19, "Quarterly report - Editor", 25);
        for (int line = 0; line < 26; ++line) {
            std::string text;
            for (int word = 0; word < 12; ++word) {
                const int length = 2 + static_cast<int>(next() >> 16) % 8;
                for (int i = 0; i < length; ++i)
                    text += static_cast<char>('a' + (next() >> 16) % 26);
                text += ' ';
            }
            XSetForeground(display, gc, line % 7 == 0 ? 0xa0301c : 0x202020);
            XDrawString(display, root, gc, left + 12, top + 48 + line * 14, text.c_str(),
                        static_cast<int>(text.size()));
        }
    }
    // A photo-like patch.
    for (int y = 0; y < 240; y += 2) {
        for (int x = 0; x < 320; x += 2) {
            XSetForeground(display, gc, (next() >> 8) & 0xffffff);
            XFillRectangle(display, root, gc, 1500 + x, 80 + y, 2, 2);
        }
    }
    XFreeGC(display, gc);
    XSync(display, False);
}

// One scrot run writing `path`; false when it did not succeed.
bool run_scrot(const std::string& path) {
    std::vector<std::string> words{"scrot", "-o", "-q", "70", path};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "scrot", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Stages {
    std::vector<double> grab, thumbnail, previews, encode, seal;
};

// The capture's steps one by one, to see where the time goes; the capture
// itself runs the thumbnail, the previews and the full encoding side by side.
// The benchmark's monitors are within the fitting bound, so each is grabbed
// straight into its place in the composite, as the capture does.
void time_stages(capture::MonitorSource& source, std::span<const std::uint8_t> key,
                 Stages& stages) {
    auto start = Clock::now();
    auto monitors = source.list_monitors();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (const auto& monitor : *monitors) {
        const capture::Size pixels = capture::pixel_size(monitor);
        width += pixels.width;
        height = std::max(height, pixels.height);
    }
    auto composite = capture::Image::unset(width, height, 3);
    std::uint32_t left = 0;
    for (const auto& monitor : *monitors) {
        const capture::Size pixels = capture::pixel_size(monitor);
        (void)source.capture(monitor,
                             capture::columns_of(composite, left, pixels.width, pixels.height));
        for (std::uint32_t y = pixels.height; y < height; ++y)
            std::memset(composite.row(y) + std::size_t{left} * 3, 0, std::size_t{pixels.width} * 3);
        left += pixels.width;
    }
    stages.grab.push_back(milliseconds_since(start));

    start = Clock::now();
    auto small_jpeg = capture::encode_jpeg(capture::thumbnail(composite), 60);
    stages.thumbnail.push_back(milliseconds_since(start));

    start = Clock::now();
    (void)capture::encode_jpeg(capture::fit_within(capture::view_of(composite), 640), 70);
    stages.previews.push_back(milliseconds_since(start));

    start = Clock::now();
    auto jpeg = capture::encode_within_limit(composite);
    stages.encode.push_back(milliseconds_since(start));

    start = Clock::now();
    (void)base::seal_box(jpeg->bytes(), key);
    (void)base::seal_box(small_jpeg->bytes(), key);
    stages.seal.push_back(milliseconds_since(start));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    if (sodium_init() < 0) return 1;
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "no X display: run under xvfb-run (see the top of the file)\n");
        return 1;
    }
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("screen %dx%d, %d rounds each; %u processors, load %s\n",
                DisplayWidth(display.get(), 0), DisplayHeight(display.get(), 0), rounds,
                std::thread::hardware_concurrency(), load.c_str());
    draw_desktop(display.get());

    std::array<std::uint8_t, 32> public_key{};
    std::array<std::uint8_t, 32> secret_key{};
    crypto_box_keypair(public_key.data(), secret_key.data());

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("capture_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string scrot_file = (folder / "scrot.jpg").string();

    // One of each first, so that neither pays for cold caches.
    if (!run_scrot(scrot_file)) {
        std::fprintf(stderr, "scrot failed (is Debian's scrot installed?)\n");
        return 1;
    }
    {
        auto source = platform::X11MonitorSource::open();
        if (!source || !capture::capture_screenshot({}, public_key, *source)) {
            std::fprintf(stderr, "the capture failed\n");
            return 1;
        }
    }

    // The agent keeps one source open; a fresh connection is measured too.
    auto kept = platform::X11MonitorSource::open();
    if (!kept) return 1;
    std::vector<double> ours;
    std::vector<double> ours_fresh;
    std::vector<double> scrot;
    std::vector<double> ours_cpu;
    std::vector<double> scrot_cpu;
    std::vector<double> extra_kb;
    std::size_t sealed_bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        reset_peak();
        const long before = status_kb("VmRSS");
        const double cpu_before = cpu_ms(RUSAGE_SELF);
        auto start = Clock::now();
        auto shot = capture::capture_screenshot({}, public_key, *kept);
        ours.push_back(milliseconds_since(start));
        ours_cpu.push_back(cpu_ms(RUSAGE_SELF) - cpu_before);
        extra_kb.push_back(static_cast<double>(status_kb("VmHWM") - before));
        if (!shot) return 1;
        sealed_bytes = shot->image.size();

        start = Clock::now();
        {
            auto fresh = platform::X11MonitorSource::open();
            if (!fresh || !capture::capture_screenshot({}, public_key, *fresh)) return 1;
        }
        ours_fresh.push_back(milliseconds_since(start));

        const double children_before = cpu_ms(RUSAGE_CHILDREN);
        start = Clock::now();
        if (!run_scrot(scrot_file)) return 1;
        scrot.push_back(milliseconds_since(start));
        scrot_cpu.push_back(cpu_ms(RUSAGE_CHILDREN) - children_before);
    }
    const auto scrot_bytes = std::filesystem::file_size(scrot_file);
    std::filesystem::remove_all(folder);

    Stages stages;
    for (int round = 0; round < rounds; ++round) time_stages(*kept, public_key, stages);

    const double our_median = median(ours);
    const double scrot_median = median(scrot);
    std::vector<double> ratios;
    std::vector<double> fresh_ratios;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ratios.push_back(ours[i] / scrot[i]);
        fresh_ratios.push_back(ours_fresh[i] / scrot[i]);
    }
    std::printf("capture (grab, previews, compose, reduce, encode, seal):   median %.1f ms (%s)\n",
                our_median, quartiles(ours).c_str());
    std::printf("the same on a new connection (connect, new shared memory): median %.1f ms (%s)\n",
                median(ours_fresh), quartiles(ours_fresh).c_str());
    std::printf("scrot -q 70 (process, grab, encode, write):               median %.1f ms (%s)\n",
                scrot_median, quartiles(scrot).c_str());
    std::printf("ratio capture / scrot: %.2fx; each round's own ratio %sx (target <= 0.5x)\n",
                our_median / scrot_median, quartiles(ratios, 2).c_str());
    // The agent opens a source for each capture and keeps nothing between.
    std::printf("ratio on a new connection / scrot (the agent's way): %.2fx; each round's %sx\n",
                median(ours_fresh) / scrot_median, quartiles(fresh_ratios, 2).c_str());
    std::printf(
        "processor time (user + system, X server not counted): capture %.1f ms, scrot %.1f ms\n",
        median(ours_cpu), median(scrot_cpu));
    std::printf("sealed image %zu bytes; scrot's JPEG %ju bytes\n", sealed_bytes,
                static_cast<std::uintmax_t>(scrot_bytes));
    std::printf("peak extra resident memory of a capture: median %.1f MiB, largest %.1f MiB\n",
                median(extra_kb) / 1024.0,
                *std::max_element(extra_kb.begin(), extra_kb.end()) / 1024.0);
    std::printf(
        "the steps one after another (medians, ms): grab into the composite %.1f, thumbnail "
        "(scale, encode) %.1f, preview (scale, encode) %.1f, encode %.1f, seal %.1f\n",
        median(stages.grab), median(stages.thumbnail), median(stages.previews),
        median(stages.encode), median(stages.seal));
    return 0;
}
