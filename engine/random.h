// Seedable uniform random numbers. The game has one shared generator per world; presentation
// (camera shake, coin sway) draws from a second one so it can never change a match.
#pragma once

#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 0x9e3779b97f4a7c15ull) { Seed(seed); }
    void Seed(uint64_t seed);

    // A real number from a to b, both ends included.
    float Range(float a, float b);
    // An integer from a to b - 1; a when b <= a.
    int Range(int a, int b);
    // A real number in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }

    uint64_t NextU64();
    // The generator's state folded into one number, for state hashes.
    uint64_t StateHash() const;

private:
    uint64_t s_[4];
};

}  // namespace engine
