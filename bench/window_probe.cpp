// Watches a window on the X screen for the window benchmark, polling its pixels every few milliseconds:
//
//   window_probe start TITLE TIMEOUT_MS -- PROGRAM ARGS...
//     starts PROGRAM and prints {"pid":P,"ms":T} once its window named TITLE shows text (light pixels on the
//     dark page), T counted from the start; leaves the program running.
//   window_probe change TITLE X Y W H TIMEOUT_MS
//     takes the rectangle of the window as it is, prints "ready", then prints {"at_ns":N} with the monotonic
//     clock's time when the rectangle has changed on the screen.
//   window_probe painted TITLE TIMEOUT_MS X Y W H [X Y W H ...]
//     waits until every rectangle of the window shows text (light pixels) and prints {"ms":T,"blank_at_1s":N}:
//     T from the probe's start, N the rectangles still without text a second after it (null when all had it).
//
// Exits with 1 on a time-out or when the window cannot be found.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Often enough to time a frame, seldom enough to leave the measured program its share of a busy machine.
constexpr auto kPollEvery = std::chrono::milliseconds(10);
constexpr long kTextPixels = 200;  // a word or two of light text
constexpr int kPageText = 0xA0;    // the page's text, #E0E0E0
constexpr int kDimmedText = 0x60;  // the console's text, #E0E0E0 at 80 %, thin glyphs of a small font

std::optional<Window> find_window(Display* display, Window under, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, under, &name) != 0 && name != nullptr) {
        bool match = title == name;
        XFree(name);
        XWindowAttributes attributes;
        if (match && XGetWindowAttributes(display, under, &attributes) != 0 && attributes.map_state == IsViewable)
            return under;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) found = find_window(display, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The rectangle's pixels as the screen shows them, as 0xRRGGBB; empty when the window is gone or unmapped.
std::vector<unsigned long> grab(Display* display, Window window, Rect r) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return {};
    if (r.width == 0) r = {0, 0, attributes.width, attributes.height};
    XImage* image = XGetImage(display, window, r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<unsigned long> pixels;
    pixels.reserve(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
        if (image->bits_per_pixel == 32) {
            // The usual depth-24 screen: read the row directly, XGetPixel is a call per pixel.
            auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
            for (int x = 0; x < r.width; ++x) pixels.push_back(row[x] & 0xFFFFFF);
        } else {
            for (int x = 0; x < r.width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return pixels;
}

int channel(unsigned long pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Pixels lighter than `level` on average: the page's text, where no dark surface of the page comes near.
long light_pixels(const std::vector<unsigned long>& pixels, int level) {
    long n = 0;
    for (auto p : pixels)
        if (channel(p, 16) + channel(p, 8) + channel(p, 0) > 3 * level) ++n;
    return n;
}

long changed_pixels(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    if (a.size() != b.size()) return static_cast<long>(a.size());
    long n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {16, 8, 0})
            if (std::abs(channel(a[i], shift) - channel(b[i], shift)) > 2) {
                ++n;
                break;
            }
    return n;
}

int start(Display* display, const std::string& title, long timeout_ms, char** program) {
    auto started = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(program[0], program);
        _exit(127);
    }
    auto deadline = started + std::chrono::milliseconds(timeout_ms);
    Window root = DefaultRootWindow(display);
    std::optional<Window> window;
    while (Clock::now() < deadline) {
        if (!window) window = find_window(display, root, title);
        if (window && light_pixels(grab(display, *window, {}), kPageText) >= kTextPixels) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
            std::printf("{\"pid\":%d,\"ms\":%lld}\n", static_cast<int>(pid), static_cast<long long>(ms));
            return 0;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    std::printf("{\"pid\":%d,\"ms\":null}\n", static_cast<int>(pid));
    return 1;
}

int painted(Display* display, const std::string& title, const std::vector<Rect>& rects, long timeout_ms) {
    auto started = Clock::now();
    auto window = find_window(display, DefaultRootWindow(display), title);
    if (!window) return 1;
    std::string blank_at_1s = "null";
    while (Clock::now() - started < std::chrono::milliseconds(timeout_ms)) {
        int blank = 0;
        for (const auto& r : rects)
            if (light_pixels(grab(display, *window, r), kDimmedText) == 0) ++blank;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        if (ms >= 1000 && blank_at_1s == "null") blank_at_1s = std::to_string(blank);
        if (blank == 0) {
            std::printf("{\"ms\":%lld,\"blank_at_1s\":%s}\n", static_cast<long long>(ms), blank_at_1s.c_str());
            return 0;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    std::printf("{\"ms\":null,\"blank_at_1s\":%s}\n", blank_at_1s.c_str());
    return 1;
}

int change(Display* display, const std::string& title, Rect rect, long timeout_ms) {
    auto window = find_window(display, DefaultRootWindow(display), title);
    if (!window) return 1;
    auto before = grab(display, *window, rect);
    // A faint first frame of a fade counts: the screen under Xvfb does not flicker by itself.
    long enough = static_cast<long>(before.size() / 500) + 1;
    std::printf("ready\n");
    std::fflush(stdout);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        if (changed_pixels(before, grab(display, *window, rect)) >= enough) {
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
            std::printf("{\"at_ns\":%lld}\n", static_cast<long long>(ns));
            return 0;
        }
        std::this_thread::sleep_for(kPollEvery);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    // Windows come and go while the tree is walked: a request about one that is gone answers nothing.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (display == nullptr) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 1;
    }
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "start" && argc > 5 && std::strcmp(argv[4], "--") == 0)
        return start(display, argv[2], std::atol(argv[3]), argv + 5);
    if (mode == "change" && argc == 8)
        return change(display, argv[2], {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])},
                      std::atol(argv[7]));
    if (mode == "painted" && argc >= 8 && (argc - 4) % 4 == 0) {
        std::vector<Rect> rects;
        for (int i = 4; i + 3 < argc; i += 4)
            rects.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3])});
        return painted(display, argv[2], rects, std::atol(argv[3]));
    }
    std::fprintf(stderr, "usage: window_probe start TITLE TIMEOUT_MS -- PROGRAM ARGS... | change TITLE X Y W H TIMEOUT_MS | painted TITLE TIMEOUT_MS X Y W H...\n");
    return 2;
}
