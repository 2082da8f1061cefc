// State that crosses scene changes: which scene runs and which ran before, the season points
// of the last battle, and the fight index that picks the predefined opponent decks.
#pragma once

#include <algorithm>
#include <string>

namespace qb {

// Stored by the tutorial's steps as numbers.
enum class SceneId { Meta = 0, Core = 1, FirstLoading = 2, NaScene = 3 };

inline constexpr const char* kMetaSceneName = "Meta";
inline constexpr const char* kGameSceneName = "Game";
inline constexpr const char* kFirstLoadingSceneName = "FirstLoading";

// "Meta", "Game", "FirstLoading"; empty for NaScene.
const char* SceneName(SceneId id);
// The id of a scene name; any other name is Meta.
SceneId SceneIdOf(const std::string& name);

class CommonData {
public:
    SceneId currentSceneId = SceneId::Meta;
    SceneId previousSceneId = SceneId::Meta;
    int seasonPointsFromBattle = 0;
    int predifinedFightIndex = 0;

    void ChangeCurrentSceneId(SceneId sceneId) {
        previousSceneId = currentSceneId;
        currentSceneId = sceneId;
    }
    // The index counts the player's progress through the predefined opponents; it never goes
    // below the first of them, however many fights are lost (or whatever a stored profile says).
    void ChangePredefinedFightIndex(int delta) {
        predifinedFightIndex = std::max(0, predifinedFightIndex + delta);
    }
    void LoadPredefinedFightIndex(int stored) { predifinedFightIndex = std::max(0, stored); }
    void Clear() {
        seasonPointsFromBattle = 0;
        predifinedFightIndex = 0;
    }
};

}  // namespace qb
