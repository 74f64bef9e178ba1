#include "X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <utility>
#include <vector>

namespace ostrelid {

namespace {

// libX11 is loaded on first use, so the library loads and works on machines without X.
struct Xlib {
    bool ready = false;
    Display *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(Display *) = nullptr;
    Window (*defaultRootWindow)(Display *) = nullptr;
    Atom (*internAtom)(Display *, const char *, Bool) = nullptr;
    Status (*queryTree)(Display *, Window, Window *, Window *, Window **, unsigned int *) = nullptr;
    int (*getWindowProperty)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *,
                             unsigned long *, unsigned long *, unsigned char **) = nullptr;
    int (*free)(void *) = nullptr;
    Status (*sendEvent)(Display *, Window, Bool, long, XEvent *) = nullptr;
    int (*sync)(Display *, Bool) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
};

// libXRes, loaded beside libX11: the server's word on which process owns a window. Without it no
// window can be trusted to belong to the process, and the caller falls back to signals.
struct XResLib {
    bool ready = false;
    Bool (*queryExtension)(Display *, int *, int *) = nullptr;
    Status (*queryClientIds)(Display *, long, XResClientIdSpec *, long *,
                             XResClientIdValue **) = nullptr;
    pid_t (*clientPid)(XResClientIdValue *) = nullptr;
    void (*destroyClientIds)(long, XResClientIdValue *) = nullptr;
};

template <typename F> bool bind(void *library, const char *name, F &function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const Xlib &xlib() {
    static const Xlib loaded = [] {
        Xlib api;
        // Kept loaded for the life of the process: libX11 does not survive being unloaded.
        void *library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return api;
        api.ready = bind(library, "XOpenDisplay", api.openDisplay) &&
                    bind(library, "XCloseDisplay", api.closeDisplay) &&
                    bind(library, "XDefaultRootWindow", api.defaultRootWindow) &&
                    bind(library, "XInternAtom", api.internAtom) &&
                    bind(library, "XQueryTree", api.queryTree) &&
                    bind(library, "XGetWindowProperty", api.getWindowProperty) &&
                    bind(library, "XFree", api.free) &&
                    bind(library, "XSendEvent", api.sendEvent) &&
                    bind(library, "XSync", api.sync) &&
                    bind(library, "XSetErrorHandler", api.setErrorHandler);
        return api;
    }();
    return loaded;
}

const XResLib &xres() {
    static const XResLib loaded = [] {
        XResLib api;
        void *library = dlopen("libXRes.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return api;
        api.ready = bind(library, "XResQueryExtension", api.queryExtension) &&
                    bind(library, "XResQueryClientIds", api.queryClientIds) &&
                    bind(library, "XResGetClientPid", api.clientPid) &&
                    bind(library, "XResClientIdsDestroy", api.destroyClientIds);
        return api;
    }();
    return loaded;
}

// Windows vanish while we look at them; the errors that causes are expected and harmless, and
// Xlib's default handler would end the calling process over them.
int ignoreXError(Display *, XErrorEvent *) {
    return 0;
}

// Window managers put each program window into a frame (sometimes two levels deep); deeper
// windows belong to the programs themselves.
constexpr int kMaxFrameDepth = 3;
constexpr std::size_t kMaxWindowsVisited = 20000;

class WindowCloser {
public:
    WindowCloser(const Xlib &x, Display *display) : x_(x), display_(display) {
        pidAtom_ = x.internAtom(display, "_NET_WM_PID", True);
        stateAtom_ = x.internAtom(display, "WM_STATE", True);
        protocolsAtom_ = x.internAtom(display, "WM_PROTOCOLS", True);
        deleteAtom_ = x.internAtom(display, "WM_DELETE_WINDOW", True);
        int eventBase = 0, errorBase = 0;
        canConfirmOwner_ = xres().ready && xres().queryExtension(display, &eventBase, &errorBase);
    }

    int closeWindowsOf(unsigned long pid) {
        if (pidAtom_ == None || protocolsAtom_ == None || deleteAtom_ == None)
            return 0; // no program on this display has named its process or the protocol
        std::vector<std::pair<Window, int>> pending;
        pushChildren(x_.defaultRootWindow(display_), 1, pending);
        int asked = 0;
        std::size_t visited = 0;
        while (!pending.empty() && visited++ < kMaxWindowsVisited) {
            const auto [window, depth] = pending.back();
            pending.pop_back();
            unsigned long owner = 0;
            if (readPid(window, owner)) {
                if (owner == pid && ownedBy(window, pid) && acceptsDelete(window) &&
                    sendDelete(window))
                    ++asked;
                continue;
            }
            if (depth < kMaxFrameDepth && !hasProperty(window, stateAtom_))
                pushChildren(window, depth + 1, pending);
        }
        x_.sync(display_, False);
        return asked;
    }

private:
    void pushChildren(Window parent, int depth, std::vector<std::pair<Window, int>> &pending) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        if (!x_.queryTree(display_, parent, &root, &up, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i)
            pending.emplace_back(children[i], depth);
        if (children)
            x_.free(children);
    }

    // Reads up to `maxItems` 32-bit items of a property; the caller frees `data`.
    bool readItems(Window window, Atom property, Atom type, long maxItems, unsigned long &count,
                   unsigned char *&data) {
        Atom actualType = None;
        int format = 0;
        unsigned long after = 0;
        data = nullptr;
        if (x_.getWindowProperty(display_, window, property, 0, maxItems, False, type, &actualType,
                                 &format, &count, &after, &data) != Success)
            return false;
        if (actualType != type || format != 32 || count == 0) {
            if (data)
                x_.free(data);
            data = nullptr;
            return false;
        }
        return true;
    }

    bool readPid(Window window, unsigned long &pid) {
        unsigned long count = 0;
        unsigned char *data = nullptr;
        if (!readItems(window, pidAtom_, XA_CARDINAL, 1, count, data))
            return false;
        pid = reinterpret_cast<unsigned long *>(data)[0]; // format 32 items arrive as longs
        x_.free(data);
        return true;
    }

    bool hasProperty(Window window, Atom property) {
        if (property == None)
            return false;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        const bool found =
            x_.getWindowProperty(display_, window, property, 0, 0, False, AnyPropertyType,
                                 &actualType, &format, &count, &after, &data) == Success &&
            actualType != None;
        if (data)
            x_.free(data);
        return found;
    }

    // _NET_WM_PID is written by the window's own client and may name any process; the server
    // knows which connection made the window and that connection's process. A window is only
    // taken as the process's own when the server confirms it.
    bool ownedBy(Window window, unsigned long pid) {
        if (!canConfirmOwner_)
            return false;
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue *ids = nullptr;
        if (xres().queryClientIds(display_, 1, &spec, &count, &ids) != Success)
            return false;
        bool confirmed = false;
        for (long i = 0; i < count; ++i) {
            const pid_t owner = xres().clientPid(&ids[i]);
            confirmed = owner > 0 && static_cast<unsigned long>(owner) == pid;
            if (!confirmed)
                break;
        }
        if (ids)
            xres().destroyClientIds(count, ids);
        return confirmed;
    }

    // Only a window that asked for WM_DELETE_WINDOW may be sent it.
    bool acceptsDelete(Window window) {
        unsigned long count = 0;
        unsigned char *data = nullptr;
        if (!readItems(window, protocolsAtom_, XA_ATOM, 64, count, data))
            return false;
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        bool accepts = false;
        for (unsigned long i = 0; i < count && !accepts; ++i)
            accepts = atoms[i] == deleteAtom_;
        x_.free(data);
        return accepts;
    }

    bool sendDelete(Window window) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocolsAtom_;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteAtom_);
        event.xclient.data.l[1] = CurrentTime;
        return x_.sendEvent(display_, window, False, NoEventMask, &event) != 0;
    }

    const Xlib &x_;
    Display *display_;
    Atom pidAtom_ = None;
    Atom stateAtom_ = None;
    Atom protocolsAtom_ = None;
    Atom deleteAtom_ = None;
    bool canConfirmOwner_ = false;
};

} // namespace

int postCloseToWindows(unsigned long pid) {
    const char *displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName)
        return 0; // no X display: libX11 is not even loaded
    const Xlib &x = xlib();
    if (!x.ready)
        return 0;
    Display *display = x.openDisplay(displayName);
    if (!display)
        return 0;
    const XErrorHandler previous = x.setErrorHandler(ignoreXError);
    int asked = 0;
    {
        WindowCloser closer(x, display);
        asked = closer.closeWindowsOf(pid);
    }
    x.setErrorHandler(previous);
    x.closeDisplay(display);
    return asked;
}

} // namespace ostrelid
