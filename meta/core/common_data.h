// State that crosses scene changes: which scene runs and which ran before, the season points
// of the last battle, and the fight index that picks the predefined opponent decks.
#pragma once

namespace qb {

enum class SceneId { FirstLoading = 0, Meta = 1, Game = 2 };

class CommonData {
public:
    static thread_local CommonData* Instance;

    SceneId currentScene = SceneId::FirstLoading;
    SceneId previousScene = SceneId::FirstLoading;
    int seasonPointsFromBattle = 0;
    int predifinedFightIndex = 0;
};

}  // namespace qb
