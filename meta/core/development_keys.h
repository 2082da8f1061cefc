// The meta scene's development keys (`play --dev`): S logs the stored profile, 1 adds 100 gems,
// G a million gold, A 200 season points, M counts a merge, B sets the day's counters to 0.
#pragma once

#include "engine/input.h"

namespace qb {

class InGameStatistics;
class ResourcesManager;
class SaveManager;

class DevelopmentKeys {
public:
    DevelopmentKeys(const SaveManager* profile, ResourcesManager* resources, InGameStatistics* statistics)
        : profile_(profile), resources_(resources), statistics_(statistics) {}
    // Every frame of the meta scene (the keys act only where a keyboard is).
    void Update(const engine::Input& input);

private:
    const SaveManager* profile_;
    ResourcesManager* resources_;
    InGameStatistics* statistics_;
};

}  // namespace qb
