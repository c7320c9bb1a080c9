// Input as the X server gets it from a real mouse and keyboard (XTest), for what WebKitWebDriver's own
// synthesised events never reach, such as the view's context menu.
//   quarn-x-input click X Y BUTTON   presses and releases BUTTON (1 primary, 3 secondary) at X,Y of the screen
//   quarn-x-input key KEYSYM         presses and releases a key (for example Escape)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 2;
    }
    if (argc == 5 && std::strcmp(argv[1], "click") == 0) {
        const unsigned button = static_cast<unsigned>(std::atoi(argv[4]));
        XTestFakeMotionEvent(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
        XTestFakeButtonEvent(display, button, True, 50);
        XTestFakeButtonEvent(display, button, False, 50);
    } else if (argc == 3 && std::strcmp(argv[1], "key") == 0) {
        const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
        if (key == 0) {
            std::fprintf(stderr, "no key %s\n", argv[2]);
            return 2;
        }
        XTestFakeKeyEvent(display, key, True, 0);
        XTestFakeKeyEvent(display, key, False, 50);
    } else {
        std::fprintf(stderr, "usage: quarn-x-input click X Y BUTTON | key KEYSYM\n");
        return 2;
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
