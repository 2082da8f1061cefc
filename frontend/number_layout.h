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

namespace frontend {

// Hero tokens that stand on one spot hide each other's picture and level. Each pair that overlaps
// by more than `allowed` of their width is pushed apart along the line between them (sideways
// when they are on top of each other), never farther than `maxShift` of its width from where it
// stands, so a token still shows where its hero is. A few rounds settle a crowd.
inline void SpreadTokens(std::vector<LabelBox>& tokens, float allowed = 0.25f, float maxShift = 0.8f,
                         int rounds = 6) {
    std::vector<LabelBox> home = tokens;
    for (int round = 0; round < rounds; ++round) {
        bool moved = false;
        for (size_t i = 0; i < tokens.size(); ++i)
            for (size_t j = i + 1; j < tokens.size(); ++j) {
                LabelBox &a = tokens[i], &b = tokens[j];
                const float want = (a.w + b.w) * 0.5f * (1 - allowed);
                float dx = b.cx - a.cx, dy = b.cy - a.cy;
                float d = std::sqrt(dx * dx + dy * dy);
                if (d >= want) continue;
                if (d < 0.01f) {
                    // Exactly on top of each other: the later one goes right.
                    dx = 1, dy = 0, d = 1;
                } else {
                    dx /= d, dy /= d;
                }
                const float push = (want - d) * 0.5f;
                a.cx -= dx * push, a.cy -= dy * push;
                b.cx += dx * push, b.cy += dy * push;
                moved = true;
            }
        // Back within reach of home.
        for (size_t i = 0; i < tokens.size(); ++i) {
            float dx = tokens[i].cx - home[i].cx, dy = tokens[i].cy - home[i].cy;
            const float d = std::sqrt(dx * dx + dy * dy), reach = home[i].w * maxShift;
            if (d > reach)
                tokens[i].cx = home[i].cx + dx / d * reach, tokens[i].cy = home[i].cy + dy / d * reach;
        }
        if (!moved) break;
    }
}

}  // namespace frontend
