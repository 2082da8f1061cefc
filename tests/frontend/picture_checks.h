// Checks of a saved frame shared by the tests that run the game in a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace qb::picturetest {

inline bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

struct Region {
    int x, y, w, h;
};

// Distinct colours in a region, a few bits dropped so anti-aliasing does not count.
inline size_t Colours(SDL_Surface* s, Region r) {
    std::set<uint32_t> seen;
    for (int y = r.y; y < r.y + r.h && y < s->h; y += 2)
        for (int x = r.x; x < r.x + r.w && x < s->w; x += 2) {
            uint8_t cr, cg, cb;
            uint32_t px =
                *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4);
            SDL_GetRGB(px, s->format, &cr, &cg, &cb);
            seen.insert((uint32_t(cr >> 3) << 10) | (uint32_t(cg >> 3) << 5) | uint32_t(cb >> 3));
        }
    return seen.size();
}

}  // namespace qb::picturetest
