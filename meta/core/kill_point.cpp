/*
 * Checks each passed name against one target, read from the environment on the first call and kept
 * until the process ends.
 */
#include "meta/core/kill_point.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qb {

namespace {

struct Target {
    std::string name;
    int pass = 1;
};

const Target& TargetFromEnvironment() {
    static const Target target = [] {
        Target t;
        const char* v = std::getenv("QB_KILL_AT");
        if (!v || !*v) return t;
        t.name = v;
        if (auto colon = t.name.find(':'); colon != std::string::npos) {
            // Must run before the resize cuts the number off; "x:0" or "x:" gives pass 1.
            t.pass = std::max(1, std::atoi(t.name.c_str() + colon + 1));
            t.name.resize(colon);
        }
        return t;
    }();
    return target;
}

}  // namespace

void KillPoint(const char* name) {
    const Target& t = TargetFromEnvironment();
    if (t.name.empty() || t.name != name) return;
    static std::atomic<int> passes{0};
    // With pass 3, two matching calls return and the third kills.
    if (++passes < t.pass) return;
    ::kill(::getpid(), SIGKILL);
}

}  // namespace qb
