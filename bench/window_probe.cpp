// Watches a window on the X screen for the window benchmark, polling its pixels every few milliseconds:
//
//   window_probe start TITLE TIMEOUT_MS [LOOK_FILE] -- PROGRAM ARGS...
//     starts PROGRAM and prints {"pid":P,"ms":T} once its window named TITLE shows its page, T counted from the
//     start; leaves the program running. Without LOOK_FILE the page counts as shown once the window shows text
//     (light pixels on the dark page); with it, once every rectangle of the file looks as it was snapped.
//   window_probe snap TITLE LOOK_FILE X Y W H [X Y W H ...]
//     writes the rectangles of the window, with their pixels as the screen shows them now, to LOOK_FILE.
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

// Rectangles of a window with the pixels they show once the page is there.
struct Look {
    std::vector<Rect> rects;
    std::vector<std::vector<unsigned long>> pixels;
};

constexpr int kLookTolerance = 24;      // per channel: the same pixel drawn again, dithered or with a caret
constexpr double kLookAlike = 0.9;      // the share of a rectangle's pixels that must match

bool write_look(const std::string& file, const Look& look) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) return false;
    std::fprintf(out, "%zu\n", look.rects.size());
    for (std::size_t i = 0; i < look.rects.size(); ++i) {
        const Rect& r = look.rects[i];
        std::fprintf(out, "%d %d %d %d\n", r.x, r.y, r.width, r.height);
        for (auto p : look.pixels[i]) std::fprintf(out, "%06lx ", p);
        std::fprintf(out, "\n");
    }
    return std::fclose(out) == 0;
}

std::optional<Look> read_look(const std::string& file) {
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (in == nullptr) return std::nullopt;
    Look look;
    std::size_t n = 0;
    bool ok = std::fscanf(in, "%zu", &n) == 1;
    for (std::size_t i = 0; ok && i < n; ++i) {
        Rect r;
        ok = std::fscanf(in, "%d %d %d %d", &r.x, &r.y, &r.width, &r.height) == 4 && r.width > 0 && r.height > 0;
        std::vector<unsigned long> pixels(ok ? static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) : 0);
        for (auto& p : pixels) ok = ok && std::fscanf(in, "%lx", &p) == 1;
        look.rects.push_back(r);
        look.pixels.push_back(std::move(pixels));
    }
    std::fclose(in);
    if (!ok || look.rects.empty()) return std::nullopt;
    return look;
}

bool looks_alike(const std::vector<unsigned long>& now, const std::vector<unsigned long>& snapped) {
    if (now.size() != snapped.size() || now.empty()) return false;
    std::size_t alike = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        bool same = true;
        for (int shift : {16, 8, 0}) same = same && std::abs(channel(now[i], shift) - channel(snapped[i], shift)) <= kLookTolerance;
        if (same) ++alike;
    }
    return static_cast<double>(alike) >= kLookAlike * static_cast<double>(now.size());
}

// The window shows its page: text anywhere, or every rectangle of the look as it was snapped.
bool page_shown(Display* display, Window window, const std::optional<Look>& look) {
    if (!look) return light_pixels(grab(display, window, {}), kPageText) >= kTextPixels;
    for (std::size_t i = 0; i < look->rects.size(); ++i)
        if (!looks_alike(grab(display, window, look->rects[i]), look->pixels[i])) return false;
    return true;
}

int snap(Display* display, const std::string& title, const std::string& file, const std::vector<Rect>& rects) {
    auto window = find_window(display, DefaultRootWindow(display), title);
    if (!window) return 1;
    Look look;
    for (const auto& r : rects) {
        look.rects.push_back(r);
        look.pixels.push_back(grab(display, *window, r));
        if (look.pixels.back().empty()) return 1;
    }
    return write_look(file, look) ? 0 : 1;
}

int start(Display* display, const std::string& title, long timeout_ms, const std::optional<Look>& look, char** program) {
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
        if (window && page_shown(display, *window, look)) {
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

// The rectangles given as X Y W H from argv[from] on.
std::vector<Rect> rects_of(int argc, char** argv, int from) {
    std::vector<Rect> rects;
    for (int i = from; i + 3 < argc; i += 4)
        rects.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3])});
    return rects;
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
        return start(display, argv[2], std::atol(argv[3]), std::nullopt, argv + 5);
    if (mode == "start" && argc > 6 && std::strcmp(argv[5], "--") == 0) {
        auto look = read_look(argv[4]);
        if (!look) {
            std::fprintf(stderr, "window_probe: cannot read the look in %s\n", argv[4]);
            return 2;
        }
        return start(display, argv[2], std::atol(argv[3]), look, argv + 6);
    }
    if (mode == "snap" && argc >= 8 && (argc - 4) % 4 == 0)
        return snap(display, argv[2], argv[3], rects_of(argc, argv, 4));
    if (mode == "change" && argc == 8)
        return change(display, argv[2], {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])},
                      std::atol(argv[7]));
    if (mode == "painted" && argc >= 8 && (argc - 4) % 4 == 0)
        return painted(display, argv[2], rects_of(argc, argv, 4), std::atol(argv[3]));
    std::fprintf(stderr, "usage: window_probe start TITLE TIMEOUT_MS [LOOK_FILE] -- PROGRAM ARGS... | snap TITLE LOOK_FILE X Y W H... | "
                         "change TITLE X Y W H TIMEOUT_MS | painted TITLE TIMEOUT_MS X Y W H...\n");
    return 2;
}
