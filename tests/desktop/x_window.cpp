/*
 * Reads a window's pixels from the X server, writes them as a PNG, and handles the window
 * manager's side of closing and detection. One display connection is opened in the constructor,
 * kept as an untyped pointer and closed in the destructor. The methods that use it cast it back
 * first, and give an empty picture, false or no action when it never opened. Saving needs no
 * connection: it works on the copied pixels alone and builds the file from length-prefixed,
 * checksummed chunks.
 */
#include "x_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <fstream>

namespace qb::desktop {

namespace {
// A request that fails (a picture of a window partly off the screen) fails alone: Xlib's default
// handler would end the whole test program.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

XConnection::XConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // Xlib keeps one error handler for the whole process, so this covers other connections too.
    XSetErrorHandler(IgnoreError);
}

XConnection::~XConnection() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

Picture XConnection::Capture(unsigned long window) const {
    Picture p;
    auto* x = static_cast<Display*>(display_);
    XWindowAttributes a;
    // A failure here or in XGetImage leaves width and height at 0, which SavePng refuses.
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

namespace {

// Table-driven CRC-32. The value is inverted on entry and on return, so passing an earlier result
// as crc continues that checksum over more data.
uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Highest byte first, as PNG and the zlib trailer require: 0x01020304 is appended as 01 02 03 04.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts only the body, while the CRC covers type and body, hence the skipped first 4
// bytes. The type must have at least four characters.
void Chunk(std::ofstream& f, const char* type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> c;
    Put32(c, uint32_t(body.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), body.begin(), body.end());
    Put32(c, Crc(c.data() + 4, c.size() - 4));
    f.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size()));
}

}  // namespace

bool Picture::SavePng(const std::string& path) const {
    if (w <= 0 || h <= 0) return false;
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    f.write(reinterpret_cast<const char*>(signature), sizeof signature);
    std::vector<uint8_t> header;
    Put32(header, uint32_t(w));
    Put32(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    Chunk(f, "IHDR", header);
    // Each row starts with filter byte 0 (unfiltered), so a picture 2 wide and 1 high takes 7
    // bytes.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t c = at(x, y);
            raw.insert(raw.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    // zlib with stored blocks: no compression, so no library.
    std::vector<uint8_t> z = {0x78, 0x01};
    // Adler-32 of the uncompressed bytes; the modulo keeps both sums within 16 bits, so they pack
    // into one word.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 (flag 0)
    // and 4465 (flag 1, the last).
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (at + n >= raw.size()) break;
    }
    Put32(z, (b << 16) | a);
    Chunk(f, "IDAT", z);
    Chunk(f, "IEND", {});
    return bool(f);
}

void XConnection::RequestClose(unsigned long window) const {
    auto* x = static_cast<Display*>(display_);
    if (!x) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    // Without the flush the event could stay in Xlib's output buffer, as no reply is awaited.
    XFlush(x);
}

bool XConnection::HasWindowManager() const {
    auto* x = static_cast<Display*>(display_);
    if (!x) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    // A missing property still returns Success, so the item count decides.
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data) == Success &&
                       count > 0;
    if (data) XFree(data);
    return found;
}

}  // namespace qb::desktop
