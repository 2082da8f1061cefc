// The shipped battle data, loaded once for a benchmark run; a run without it cannot measure
// anything, so it stops at once.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "config/battle_data.h"

inline const qb::BattleData& ShippedData() {
    static const qb::BattleData data = [] {
        std::string error;
        auto d = qb::LoadShippedData("", &error);
        if (!d) {
            std::fputs(error.c_str(), stderr);
            std::abort();
        }
        return *d;
    }();
    return data;
}
