/*
 * Maps scene ids to names and back, though not as exact inverses: NaScene gives an empty name,
 * which reads back as Meta.
 */
#include "meta/core/common_data.h"

namespace qb {

const char* SceneName(SceneId id) {
    switch (id) {
        case SceneId::Meta:
            return kMetaSceneName;
        case SceneId::Core:
            return kGameSceneName;
        case SceneId::FirstLoading:
            return kFirstLoadingSceneName;
        case SceneId::NaScene:
            break;
    }
    // Numbers outside the enum end here too.
    return "";
}

SceneId SceneIdOf(const std::string& name) {
    if (name == kGameSceneName) return SceneId::Core;
    if (name == kFirstLoadingSceneName) return SceneId::FirstLoading;
    return SceneId::Meta;
}

}  // namespace qb
