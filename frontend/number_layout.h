// Floating numbers that stay readable in a crowd: a number never lies over a structure's
// health text or bar, nor over a number placed before it. Each one that would moves up, a step
// of its own height at a time, until it is clear (or it has risen a few steps: a number far
// from its hit says nothing).
#pragma once

#include <cmath>
#include <vector>

namespace frontend {

struct LabelBox {
    float cx = 0, cy = 0, w = 0, h = 0;  // centre and size, in pixels
    bool Overlaps(const LabelBox& o) const {
        return std::fabs(cx - o.cx) * 2 < w + o.w && std::fabs(cy - o.cy) * 2 < h + o.h;
    }
};

inline constexpr int kMaxNumberSteps = 6;

// Moves `numbers` (oldest first, as they are drawn) clear of `reserved` and of each other.
inline void Declutter(std::vector<LabelBox>& numbers, const std::vector<LabelBox>& reserved) {
    for (size_t i = 0; i < numbers.size(); ++i) {
        LabelBox& n = numbers[i];
        for (int step = 0; step < kMaxNumberSteps; ++step) {
            bool clear = true;
            for (const LabelBox& r : reserved)
                if (n.Overlaps(r)) {
                    // Above the reserved box at once, not a step at a time.
                    n.cy = r.cy - (r.h + n.h) * 0.5f - 1;
                    clear = false;
                }
            for (size_t j = 0; j < i; ++j)
                if (n.Overlaps(numbers[j])) {
                    n.cy = numbers[j].cy - (numbers[j].h + n.h) * 0.5f - 1;
                    clear = false;
                }
            if (clear) break;
        }
    }
}

}  // namespace frontend
