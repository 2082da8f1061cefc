// The battle's visible feedback, kept apart from drawing so a test can check it with no window:
// each entity's health display with its damage summary, floating numbers, the camera shake on
// real time, the castle upgrade effect and the sound cues. It listens to the battle's feedback
// events and never writes back into the match.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle/battle_context.h"
#include "config/presentation_data.h"
#include "config/sound_data.h"
#include "engine/camera.h"
#include "engine/event.h"
#include "engine/random.h"
#include "engine/ref.h"
#include "frontend/battle_story.h"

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

// What a unit on screen is doing, for its motion: when it was last hit, when its last attack
// began, whether it walked this frame.
struct UnitMotion {
    double lastHit = -1e9;
    double attackStart = -1e9;
    engine::Vec3 lastPosition;
    bool walking = false;
    float phase = 0;  // where in its stride it is, so a crowd does not hop in step
};

// A fallen unit's puff, where and when it fell.
struct Puff {
    engine::Vec3 at;
    double start = 0;
    qb::Team team = qb::Team::blue;
    bool hero = false;
};

// The last positions of a flying projectile, newest last, for its trail.
struct Trail {
    std::vector<std::pair<double, engine::Vec3>> points;
};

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
    // The number the level label shows: a hero's merge level, a tower's or gates' castle level
    // (which the side's upgrades raise), else the entity's meta level.
    int LevelOf(const qb::EntityParameters& entity) const;
    const CastleAnimation& Castle(qb::Team team) const {
        return team == qb::Team::red ? castleRed_ : castleBlue_;
    }

    Shaker shaker;
    engine::Event<SoundCue> onSound;
    // The hook of the end: raised once, with the result code (0 defeat, 1 win, 2 draw), when the
    // match is decided and its banner begins. Sound and music subscribe here.
    engine::Event<int> onResultMoment;

    // Motion on screen (walk, attack, hit, death, trails, gate shake). Off, nothing moves but
    // what the match itself moves: headless runs draw the same picture every time.
    bool motion = true;
    qb::MotionOptions motionOptions;
    // Real seconds since the battle was first shown; the clock of every motion.
    double realTime() const { return realTime_; }
    const UnitMotion* MotionOf(const engine::GameObject* unit) const;
    const std::vector<Puff>& puffs() const { return puffs_; }
    const std::map<uint64_t, Trail>& trails() const { return trails_; }
    // When a side's gates were last hit (real time), for their shake.
    double GateHitTime(qb::Team team) const { return gateHit_[team == qb::Team::red ? 0 : 1]; }
    // The result code and the real time its moment began; -1 while the match runs.
    int resultCode() const { return resultCode_; }
    double resultStart() const { return resultStart_; }
    // What the player did so far, for the defeat tip and the idle hint.
    MatchFacts Facts() const;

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
    std::map<uint64_t, UnitMotion> motions_;
    std::vector<Puff> puffs_;
    std::map<uint64_t, Trail> trails_;
    std::set<uint64_t> releasedHeroes_;
    int towersLost_[2] = {0, 0};
    double gateHit_[2] = {-1e9, -1e9};
    double realTime_ = 0;
    int resultCode_ = -1;
    double resultStart_ = -1;
    CastleAnimation castleRed_, castleBlue_;
    std::vector<engine::Subscription> subs_;
};

}  // namespace frontend
