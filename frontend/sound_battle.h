// What a battle sounds like: it listens to the battle's feedback events and the player's board,
// and reads the field once a frame (footfalls of walkers, shots leaving and landing, the end), and
// asks the audio for the matching cue. It never writes into the match.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/math.h"
#include "frontend/sound_taps.h"

namespace qb {
class BattleScene;
class EntityParameters;
}  // namespace qb

namespace frontend {

class Audio;

class BattleSounds {
public:
    // Starts the battle's music.
    BattleSounds(qb::BattleScene& scene, Audio& audio);
    BattleSounds(const BattleSounds&) = delete;
    BattleSounds& operator=(const BattleSounds&) = delete;

    // Once a frame, after the scene stepped.
    void Update();
    // The battle's own pointer, where it has no game view around it (the battle-only mode): its
    // buttons click when tapped. Called before the canvas hears the pointer.
    void PointerDown(engine::ui::Canvas& canvas, engine::ui::Vec2 p, int pointerId) {
        taps_.Down(canvas, p, pointerId);
    }
    void PointerUp(engine::ui::Canvas& canvas, engine::ui::Vec2 p, int pointerId);

private:
    // Left and right by where on the field it happens.
    float PanOf(const engine::Vec3& at) const;
    void OnHit(qb::EntityParameters* entity, float amount, bool heal);
    void OnDeath(qb::EntityParameters* entity);

    struct Walker {
        engine::Vec3 last;
        float walked = 0;
        uint64_t seen = 0;
    };
    qb::BattleScene& scene_;
    Audio& audio_;
    struct Flying {
        std::string name;  // its template
        engine::Vec3 at;   // where it was last seen
        uint64_t seen = 0;
    };
    std::map<uint64_t, Walker> walkers_;      // by object id
    std::map<uint64_t, Flying> projectiles_;  // by object id
    uint64_t frame_ = 0;
    bool ended_ = false;
    TapSounds taps_;
    std::vector<engine::Subscription> subs_;
};

}  // namespace frontend
