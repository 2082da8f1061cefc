// The few things the desktop tests ask of their X server directly, kept apart so that Xlib's
// macros never meet GoogleTest's names: a picture of a window and the window manager's close.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qb::desktop {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// A picture of the window as the X server shows it, 0xRRGGBB per pixel.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(w) + size_t(x)]; }
    // How many pixels of the box differ from the other picture.
    int Differences(const Picture& o, const Box& b) const {
        int n = 0;
        for (int y = std::max(0, b.y); y < std::min(h, b.y + b.h); ++y)
            for (int x = std::max(0, b.x); x < std::min(w, b.x + b.w); ++x)
                if (at(x, y) != o.at(x, y)) ++n;
        return n;
    }
    size_t Colours(const Box& b) const {
        std::vector<uint32_t> seen;
        for (int y = std::max(0, b.y); y < std::min(h, b.y + b.h); ++y)
            for (int x = std::max(0, b.x); x < std::min(w, b.x + b.w); ++x)
                if (std::find(seen.begin(), seen.end(), at(x, y)) == seen.end()) seen.push_back(at(x, y));
        return seen.size();
    }
    // Writes the picture as a PNG a person can open (uncompressed, so it needs no library);
    // false when the file cannot be written.
    bool SavePng(const std::string& path) const;
};

class XConnection {
public:
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    bool ok() const { return display_ != nullptr; }

    // What the window shows now, as the X server has it (empty when the window is gone).
    Picture Capture(unsigned long window) const;
    // Sends WM_DELETE_WINDOW, as a window manager does when its close button is pressed.
    void RequestClose(unsigned long window) const;
    // True once a window manager that speaks the desktop's window protocol (fullscreen included)
    // runs on the display.
    bool HasWindowManager() const;

private:
    void* display_ = nullptr;
};

}  // namespace qb::desktop
