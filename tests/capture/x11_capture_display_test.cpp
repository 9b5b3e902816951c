// Screenshots of a real X server. Run under xvfb-run on a screen of its own:
// TwoMonitors.* on a 3200x1080 screen of depth 24 (two monitors are defined
// by the test), ShallowScreen.* on a 1024x768 screen of depth 16.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "base/try.h"
#include "capture/screenshot.h"
#include "jpeg_reading.h"
#include "platform/x11_monitors.h"

// Xlib after GoogleTest, whose names its macros (None, Bool) would replace.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

namespace {

using platform::PixelTransfer;
using platform::X11MonitorSource;
using Colour = std::vector<std::uint8_t>;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct GcFreer {
    Display* display;
    void operator()(GC gc) const { XFreeGC(display, gc); }
};
struct ResourcesFreer {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct MonitorFreer {
    void operator()(XRRMonitorInfo* monitor) const { XRRFreeMonitors(monitor); }
};

// The test's own connection, which draws on the root window and defines the
// monitors. It stays open for the whole test: the server forgets monitors
// and may reset when its last client leaves.
class Screen {
  public:
    Screen() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        root_ = DefaultRootWindow(display_.get());
        gc_ = std::unique_ptr<std::remove_pointer_t<GC>, GcFreer>(
            XCreateGC(display_.get(), root_, 0, nullptr), GcFreer{display_.get()});
    }

    [[nodiscard]] bool open() const { return display_ != nullptr; }

    void fill(int x, int y, unsigned width, unsigned height, const Colour& colour) {
        XColor exact{};
        exact.red = static_cast<unsigned short>(colour[0] * 257);
        exact.green = static_cast<unsigned short>(colour[1] * 257);
        exact.blue = static_cast<unsigned short>(colour[2] * 257);
        ASSERT_NE(XAllocColor(display_.get(), DefaultColormap(display_.get(), 0), &exact), 0);
        XSetForeground(display_.get(), gc_.get(), exact.pixel);
        XFillRectangle(display_.get(), root_, gc_.get(), x, y, width, height);
    }

    // A monitor of the given area; with `take_output` it takes over the
    // screen's one output, whose automatic monitor then disappears.
    void define_monitor(const char* name, int x, int y, int width, int height, bool take_output) {
        std::unique_ptr<XRRScreenResources, ResourcesFreer> resources(
            XRRGetScreenResources(display_.get(), root_));
        ASSERT_TRUE(resources);
        std::unique_ptr<XRRMonitorInfo, MonitorFreer> monitor(
            XRRAllocateMonitor(display_.get(), take_output ? 1 : 0));
        monitor->name = XInternAtom(display_.get(), name, False);
        monitor->x = x;
        monitor->y = y;
        monitor->width = width;
        monitor->height = height;
        monitor->mwidth = width / 4;
        monitor->mheight = height / 4;
        if (take_output) monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(display_.get(), root_, monitor.get());
    }

    void sync() { XSync(display_.get(), False); }

  private:
    std::unique_ptr<Display, DisplayCloser> display_;
    Window root_ = 0;
    std::unique_ptr<std::remove_pointer_t<GC>, GcFreer> gc_{nullptr, GcFreer{nullptr}};
};

const Colour kWhite{255, 255, 255};
const Colour kRed{220, 30, 30};
const Colour kBlue{30, 30, 220};
const Colour kGreen{0, 200, 0};
const Colour kYellow{230, 230, 40};
const Colour kMagenta{200, 0, 200};

// Monitor A (1920x1080 at 0,0): red left half, blue right half, a green
// square at 100-299. Monitor B (1280x1024 at 1920,56): yellow with a magenta
// band over its first 100 rows. What lies in no monitor is white.
// The screen is set up once for all its tests, and its connection stays open
// until they are done, so that the server never sits without a client (it
// would reset, forgetting the monitors and refusing connections a moment).
class TwoMonitors : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        screen = new Screen();
        if (!screen->open()) return;
        screen->define_monitor("A", 0, 0, 1920, 1080, true);
        screen->define_monitor("B", 1920, 56, 1280, 1024, false);
        screen->fill(0, 0, 3200, 1080, kWhite);
        screen->fill(0, 0, 960, 1080, kRed);
        screen->fill(960, 0, 960, 1080, kBlue);
        screen->fill(100, 100, 200, 200, kGreen);
        screen->fill(1920, 56, 1280, 1024, kYellow);
        screen->fill(1920, 56, 1280, 100, kMagenta);
        screen->sync();
    }
    static void TearDownTestSuite() {
        delete screen;
        screen = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(screen->open()) << "run under xvfb-run with a 3200x1080x24 screen";
    }

    static Screen* screen;
};

Screen* TwoMonitors::screen = nullptr;

bool exact(const capture::Image& image, std::uint32_t x, std::uint32_t y, const Colour& colour) {
    const std::uint8_t* p = image.row(y) + x * 3;
    return p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
}

// The monitor as the source writes it into an image of its size, whose
// memory starts out grey rather than black, as reused memory would: the
// source has to write every pixel.
std::expected<capture::Image, capture::MonitorError> grab(X11MonitorSource& source,
                                                          const capture::Monitor& monitor) {
    auto image = capture::Image::unset(monitor.area.width, monitor.area.height, 3);
    if (!image.empty()) std::memset(image.data(), 0x80, image.pixels().size());
    TRY(source.capture(monitor, capture::target_of(image)));
    return image;
}

TEST_F(TwoMonitors, ListsTheMonitorsInTheServersOrder) {
    auto source = X11MonitorSource::open();
    ASSERT_TRUE(source) << source.error().user_text();
    const auto monitors = source->list_monitors();
    ASSERT_TRUE(monitors) << monitors.error().user_text();
    EXPECT_EQ(*monitors, (std::vector<capture::Monitor>{{"A", 0, 0, 1920, 1080},
                                                        {"B", 1920, 56, 1280, 1024}}));
}

// Each monitor is its own rectangle of the screen, read the same through
// shared memory and through plain requests.
TEST_F(TwoMonitors, CapturesEachMonitorsRectangle) {
    for (const PixelTransfer transfer :
         {PixelTransfer::SharedMemoryWhereOffered, PixelTransfer::PlainRequests}) {
        auto source = X11MonitorSource::open(nullptr, transfer);
        ASSERT_TRUE(source) << source.error().user_text();
        EXPECT_EQ(source->uses_shared_memory(),
                  transfer == PixelTransfer::SharedMemoryWhereOffered);
        const auto b = grab(*source, {"B", 1920, 56, 1280, 1024});
        ASSERT_TRUE(b) << b.error().user_text();
        ASSERT_EQ(b->width(), 1280u);
        ASSERT_EQ(b->height(), 1024u);
        EXPECT_TRUE(exact(*b, 0, 0, kMagenta));
        EXPECT_TRUE(exact(*b, 1279, 99, kMagenta));
        EXPECT_TRUE(exact(*b, 0, 100, kYellow));
        EXPECT_TRUE(exact(*b, 1279, 1023, kYellow));

        const auto a = grab(*source, {"A", 0, 0, 1920, 1080});
        ASSERT_TRUE(a) << a.error().user_text();
        EXPECT_TRUE(exact(*a, 959, 0, kRed));
        EXPECT_TRUE(exact(*a, 960, 1079, kBlue));
        EXPECT_TRUE(exact(*a, 100, 100, kGreen));
        EXPECT_TRUE(exact(*a, 299, 299, kGreen));
        EXPECT_TRUE(exact(*a, 300, 300, kRed));
        // The smaller monitor again, over the memory the larger one read.
        const auto b_again = grab(*source, {"B", 1920, 56, 1280, 1024});
        ASSERT_TRUE(b_again) << b_again.error().user_text();
        EXPECT_TRUE(std::ranges::equal(b_again->pixels(), b->pixels()));
        // The server shared its memory throughout, when asked to.
        EXPECT_EQ(source->uses_shared_memory(),
                  transfer == PixelTransfer::SharedMemoryWhereOffered);
    }
}

// Shared memory carries a monitor in bands of rows; every row has to land in
// its place. Over monitor B, for this test only, each row is a colour of its
// own in a cycle that no band's height divides, and the bands must give what
// one plain request for the whole monitor gives, pixel for pixel, also for a
// monitor that starts above and left of the screen.
TEST_F(TwoMonitors, SharedMemoryPutsEveryRowInItsPlace) {
    const std::array<Colour, 7> cycle{
        kRed, kBlue, kGreen, kYellow, kMagenta, kWhite, Colour{10, 120, 90}};
    struct RepaintB {
        Screen& screen;
        ~RepaintB() {
            screen.fill(1920, 56, 1280, 1024, kYellow);
            screen.fill(1920, 56, 1280, 100, kMagenta);
            screen.sync();
        }
    } repaint{*screen};
    for (int y = 0; y < 1024; ++y) screen->fill(1920, 56 + y, 1280, 1, cycle[y % cycle.size()]);
    screen->sync();

    auto shared = X11MonitorSource::open();
    auto plain = X11MonitorSource::open(nullptr, PixelTransfer::PlainRequests);
    ASSERT_TRUE(shared && plain);
    ASSERT_TRUE(shared->uses_shared_memory());
    for (const capture::Monitor& monitor : {capture::Monitor{"B", 1920, 56, 1280, 1024},
                                            capture::Monitor{"E", 1900, -30, 600, 400}}) {
        const auto by_bands = grab(*shared, monitor);
        const auto whole = grab(*plain, monitor);
        ASSERT_TRUE(by_bands && whole) << monitor.name;
        EXPECT_TRUE(std::ranges::equal(by_bands->pixels(), whole->pixels())) << monitor.name;
    }
    const auto b = grab(*shared, {"B", 1920, 56, 1280, 1024});
    ASSERT_TRUE(b);
    for (std::uint32_t y = 0; y < 1024; ++y) {
        ASSERT_TRUE(exact(*b, 0, y, cycle[y % cycle.size()]) &&
                    exact(*b, 1279, y, cycle[y % cycle.size()]))
            << "row " << y;
    }
    EXPECT_TRUE(shared->uses_shared_memory());
}

// A monitor reaching past the screen: what lies beyond stays black.
TEST_F(TwoMonitors, ThePartBeyondTheScreenStaysBlack) {
    auto source = X11MonitorSource::open();
    ASSERT_TRUE(source);
    const auto image = grab(*source, {"C", 3000, 1000, 400, 200});
    ASSERT_TRUE(image) << image.error().user_text();
    EXPECT_TRUE(exact(*image, 199, 79, kYellow));
    // Below the screen, right of it, and both.
    for (const auto& [x, y] :
         {std::pair{100u, 150u}, std::pair{300u, 50u}, std::pair{300u, 150u}}) {
        const std::uint8_t* beyond = image->row(y) + x * 3;
        EXPECT_EQ(beyond[0] + beyond[1] + beyond[2], 0) << x << "," << y;
    }
    EXPECT_FALSE(grab(*source, {"D", 4000, 0, 100, 100}));
}

TEST_F(TwoMonitors, TheOpenedScreenshotShowsThePatternInPlace) {
    std::array<std::uint8_t, 32> public_key{};
    std::array<std::uint8_t, 32> secret_key{};
    ASSERT_EQ(crypto_box_keypair(public_key.data(), secret_key.data()), 0);
    auto source = X11MonitorSource::open();
    ASSERT_TRUE(source);
    const auto shot = capture::capture_screenshot({}, public_key, *source);
    ASSERT_TRUE(shot) << shot.error().debug_text();
    EXPECT_EQ(shot->screen_count, 2u);

    std::vector<std::uint8_t> jpeg(shot->image.size() - crypto_box_SEALBYTES);
    ASSERT_EQ(crypto_box_seal_open(jpeg.data(), shot->image.data(), shot->image.size(),
                                   public_key.data(), secret_key.data()),
              0);
    const auto decoded = capture_test::decode_jpeg(jpeg);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 3200u);
    ASSERT_EQ(decoded->height, 1080u);
    struct Spot {
        std::uint32_t x, y;
        Colour colour;
    };
    for (const Spot& spot :
         {Spot{480, 540, kRed}, Spot{1440, 540, kBlue}, Spot{200, 200, kGreen},
          Spot{1000, 1070, kBlue},
          // Monitor B from the top of the picture, its
          // band first; black below its 1024 rows.
          Spot{2560, 10, kMagenta}, Spot{2560, 90, kMagenta}, Spot{2560, 110, kYellow},
          Spot{3190, 1010, kYellow}, Spot{2560, 1040, {0, 0, 0}}, Spot{3190, 1075, {0, 0, 0}}}) {
        EXPECT_TRUE(capture_test::near_colour(decoded->pixel(spot.x, spot.y), spot.colour, 12))
            << spot.x << "," << spot.y;
    }
}

TEST_F(TwoMonitors, CaptureIsPossibleWhileTheDisplayAnswers) {
    EXPECT_EQ(platform::screen_capture_access(), platform::ScreenAccess::Available);
    // In a Wayland session a display that answers is Xwayland's, never captured.
    EXPECT_EQ(platform::screen_capture_access(nullptr, true),
              platform::ScreenAccess::WaylandWithoutX);
    EXPECT_EQ(platform::screen_capture_access(":4242", true),
              platform::ScreenAccess::WaylandWithoutX);
    EXPECT_EQ(platform::screen_capture_access(":4242", false), platform::ScreenAccess::NoDisplay);
    EXPECT_FALSE(X11MonitorSource::open(":4242"));
}

// Sixteen bits a pixel (5-6-5): the channels are read through the masks.
TEST(ShallowScreen, ColoursSurviveTheNarrowerPixels) {
    Screen screen;
    ASSERT_TRUE(screen.open()) << "run under xvfb-run with a 1024x768x16 screen";
    const std::array<Colour, 4> colours{Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 0, 255},
                                        Colour{132, 130, 255}};
    for (int i = 0; i < 4; ++i) screen.fill((i % 2) * 512, (i / 2) * 384, 512, 384, colours[i]);
    screen.sync();
    for (const PixelTransfer transfer :
         {PixelTransfer::SharedMemoryWhereOffered, PixelTransfer::PlainRequests}) {
        auto source = X11MonitorSource::open(nullptr, transfer);
        ASSERT_TRUE(source) << source.error().user_text();
        const auto monitors = source->list_monitors();
        ASSERT_TRUE(monitors && monitors->size() == 1);
        const auto image = grab(*source, monitors->front());
        ASSERT_TRUE(image) << image.error().user_text();
        ASSERT_EQ(image->width(), 1024u);
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t* p = image->row((i / 2) * 384 + 100) + ((i % 2) * 512 + 100) * 3;
            EXPECT_TRUE(capture_test::near_colour(p, colours[i], 4))
                << i << ": " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]};
        }
    }
}

}  // namespace
