/*
 * Opens a connection to an X display, copies a window's pixels through it and asks a window to
 * close. A display that failed to open leaves the pointer null, and then Capture returns an empty
 * picture and RequestClose does nothing.
 */
#include "x_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qb::desktop {

XConnection::XConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XConnection::~XConnection() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

Picture XConnection::Capture(unsigned long window) const {
    Picture p;
    auto* x = static_cast<Display*>(display_);
    XWindowAttributes a;
    if (!x || !XGetWindowAttributes(x, window, &a)) return p;
    XImage* img = XGetImage(x, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img) return p;
    p.w = a.width;
    p.h = a.height;
    p.pixels.resize(size_t(p.w) * size_t(p.h));
    for (int y = 0; y < p.h; ++y)
        for (int xx = 0; xx < p.w; ++xx)
            p.pixels[size_t(y) * size_t(p.w) + size_t(xx)] = uint32_t(XGetPixel(img, xx, y) & 0xffffff);
    XDestroyImage(img);
    return p;
}

void XConnection::RequestClose(unsigned long window) const {
    auto* x = static_cast<Display*>(display_);
    if (!x) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    // Format 32 has the data read as longs: the protocol atom first, then the timestamp.
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    // XSendEvent only queues the request in Xlib's buffer; without the flush it could stay there
    // unsent.
    XFlush(x);
}

}  // namespace qb::desktop
