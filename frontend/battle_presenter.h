// The battle's visible feedback, kept apart from drawing so a test can check it with no window:
// each entity's health display with its damage summary, floating numbers, the camera shake on
// real time, the castle upgrade effect and the sound cues. It listens to the battle's feedback
// events and never writes back into the match.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "battle/battle_context.h"
#include "config/presentation_data.h"
#include "config/sound_data.h"
#include "engine/camera.h"
#include "engine/event.h"
#include "engine/random.h"
#include "engine/ref.h"

namespace qb {
class BattleScene;
class EntityParameters;
}  // namespace qb

namespace frontend {

struct FloatingNumber {
    engine::Vec3 world;  // where it started
    std::string text;
    const void* target = nullptr;  // whose hit points it shows (null for mana and texts)
    int amount = 0;
    qb::FloatingKind kind = qb::FloatingKind::Damage;
    float age = 0;
    float life = 1.0f;  // the length of the number's rise-and-fade
};

// One entity's health display: what is waiting to be shown and when the next summary is due.
struct HealthDisplay {
    float dmgSumm = 0;
    double nextSummary = 0;
    bool barVisible = true;
};

// Moves the camera by a random offset on x and z every frame for a while, on the unscaled clock
// so that it also runs while the match is frozen at its end.
class Shaker {
public:
    float _duration = 0.35f;
    float _magnitude = 0.12f;
    bool _isShaked = false;
    float _currentShakeTime = 0;
    engine::Vec3 offset;  // from the original position; zero when at rest

    void StartShake();
    void Update(float unscaledDelta, engine::Random& random);
};

// The castle's level-up effect: an idle loop, and the burst played on each upgrade.
class CastleAnimation {
public:
    static constexpr const char* kIdle = "A_LevelUp_Castle_idle_VFX";
    static constexpr const char* kLevelUp = "A_LevelUp_Castle_VFX";
    static constexpr float kLevelUpLength = 1.2f;
    std::string state = kIdle;
    float stateTime = 0;
    void Play(const std::string& s) {
        state = s;
        stateTime = 0;
    }
    void Update(float dt);
};

// The cues are the sound data's (frontend/audio.h plays them).
using SoundCue = qb::SoundCue;

class BattlePresenter {
public:
    explicit BattlePresenter(qb::BattleScene& scene);
    BattlePresenter(const BattlePresenter&) = delete;
    BattlePresenter& operator=(const BattlePresenter&) = delete;

    // Damage waits this long to be shown as one number, unless `summed` is off.
    float timeRep = 0.5f;
    bool summed = true;
    // How many numbers a crowd may show and when they add up (the shipped data by default).
    qb::CrowdOptions crowd;

    // Once per frame, after the scene has stepped.
    void Update();

    // The camera to draw through this frame: the battle's camera moved by the shake.
    engine::Camera DrawCamera() const;
    const std::vector<FloatingNumber>& floating() const { return floating_; }
    const HealthDisplay* Health(const qb::EntityParameters* entity) const;
    // The number the level label shows: a hero's merge level, else the entity's meta level.
    static int LevelOf(const qb::EntityParameters& entity);
    const CastleAnimation& Castle(qb::Team team) const {
        return team == qb::Team::red ? castleRed_ : castleBlue_;
    }

    Shaker shaker;
    engine::Event<SoundCue> onSound;

private:
    struct Tracked {
        engine::Ref<qb::EntityParameters> entity;
        HealthDisplay display;
    };
    Tracked& Track(qb::EntityParameters* entity);
    void ChangeHpUI(qb::EntityParameters* entity, float amount, bool critical, bool heal);
    void Spawn(const engine::Vec3& at, std::string text, qb::FloatingKind kind);
    // A number on an entity: added to that entity's young number of the same kind when there is
    // one, so a target under fire shows one growing number instead of a pile.
    void SpawnAmount(const qb::EntityParameters* target, const engine::Vec3& at, int amount,
                     qb::FloatingKind kind);
    // Keeps at most crowd.maxFloatingNumbers alive: the oldest plain damage goes first, then
    // heals, then the oldest of any kind.
    void Cap();

    qb::BattleScene& scene_;
    std::map<const qb::EntityParameters*, Tracked> tracked_;
    std::vector<FloatingNumber> floating_;
    std::map<const void*, bool> attacking_;
    CastleAnimation castleRed_, castleBlue_;
    std::vector<engine::Subscription> subs_;
};

}  // namespace frontend
