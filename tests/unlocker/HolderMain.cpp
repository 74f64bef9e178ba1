// A program that keeps a file in use until something ends it, in one of several manners:
//   holder open FILE            keeps the file open; SIGTERM ends it
//   holder mapped FILE          maps the file and closes the descriptor; SIGTERM ends it
//   holder stubborn FILE        keeps the file open and ignores SIGTERM, SIGINT and SIGHUP
//   holder window FILE          also shows an X11 window that closes on WM_DELETE_WINDOW
//                               (exit status 7); ignores SIGTERM
//   holder window-framed FILE   the same window inside a frame, as a window manager does it
//   holder window-no-protocol FILE  a window that does not take WM_DELETE_WINDOW; SIGTERM ends it
//   holder window-stubborn FILE a window that ignores WM_DELETE_WINDOW, and ignores SIGTERM
//   holder window-claims:PID FILE  a window that names process PID as its owner (_NET_WM_PID)
//                               and closes on WM_DELETE_WINDOW (exit status 7)
// It writes one byte "R" to standard output once it holds the file (and its window is up).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kClosedByWindow = 7;

void ignoreTermination() {
    signal(SIGTERM, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
}

void reportReady() {
    if (write(STDOUT_FILENO, "R", 1) != 1)
        _exit(3);
}

[[noreturn]] void waitForever() {
    for (;;)
        pause();
}

// `claimedPid` is the process the window names as its owner; 0 for this one.
[[noreturn]] void runWindow(bool framed, bool advertiseDelete, bool honourDelete,
                            unsigned long claimedPid = 0) {
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        _exit(4);
    const Window root = DefaultRootWindow(display);
    Window parent = root;
    if (framed)
        parent = XCreateSimpleWindow(display, root, 10, 10, 220, 180, 0, 0, 0);
    const Window window = XCreateSimpleWindow(display, parent, 0, 20, 200, 150, 0, 0, 0);

    const unsigned long pid = claimedPid ? claimedPid : static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
    Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (advertiseDelete)
        XSetWMProtocols(display, window, &deleteAtom, 1);
    if (framed) {
        // A window manager marks the program's own window inside its frame with WM_STATE.
        const Atom state = XInternAtom(display, "WM_STATE", False);
        const long normal[2] = {1, 0};
        XChangeProperty(display, window, state, state, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(normal), 2);
        XMapWindow(display, parent);
    }
    XMapWindow(display, window);
    XSync(display, False);
    reportReady();

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom && honourDelete) {
            XCloseDisplay(display);
            _exit(kClosedByWindow);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODE FILE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[2]);
        return 2;
    }
    if (mode == "open") {
        reportReady();
        waitForever();
    }
    if (mode == "mapped") {
        void *mapping = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        if (mapping == MAP_FAILED)
            return 2;
        close(fd);
        reportReady();
        waitForever();
    }
    if (mode == "stubborn") {
        ignoreTermination();
        reportReady();
        waitForever();
    }
    const std::string claims = "window-claims:";
    if (mode.compare(0, claims.size(), claims) == 0)
        runWindow(false, true, true, std::stoul(mode.substr(claims.size())));
    struct WindowMode {
        const char *name;
        bool framed, advertiseDelete, honourDelete, ignoreSignals;
    };
    const WindowMode windowModes[] = {{"window", false, true, true, true},
                                      {"window-framed", true, true, true, true},
                                      {"window-no-protocol", false, false, false, false},
                                      {"window-stubborn", false, true, false, true}};
    for (const WindowMode &window : windowModes) {
        if (mode != window.name)
            continue;
        if (window.ignoreSignals)
            ignoreTermination();
        runWindow(window.framed, window.advertiseDelete, window.honourDelete);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
