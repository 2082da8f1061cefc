/*
 * Turns a running battle into sound in two ways. Hits, deaths, castle upgrades, purchases and
 * merges arrive as events subscribed to in the constructor, while footsteps, shots, impacts and
 * the result are found by Update, which compares the field with what it remembered from earlier
 * frames. Its two maps are keyed by object id and stamped with `frame_`, so an old stamp means the
 * object was not met this frame. Sounds with a place on the field are panned by PanOf.
 */
#include "frontend/sound_battle.h"

#include <algorithm>
#include <cmath>

#include "battle/battle_scene.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/entity_parameters.h"
#include "battle/match_state.h"
#include "battle/unit.h"
#include "frontend/audio.h"

namespace frontend {

BattleSounds::BattleSounds(qb::BattleScene& scene, Audio& audio) : scene_(scene), audio_(audio) {
    // The handlers capture `this`, so the object must stay at one address while they are
    // subscribed.
    qb::BattleFeedback& fb = scene.ctx.feedback;
    subs_.push_back(fb.onHpChanged.Subscribe(
        [this](qb::EntityParameters* e, float amount, bool, bool heal) { OnHit(e, amount, heal); }));
    subs_.push_back(fb.onDeath.Subscribe([this](qb::EntityParameters* e) { OnDeath(e); }));
    subs_.push_back(fb.onCastleUpgrade.Subscribe(
        [this](qb::Team t) { audio_.Play(SoundCue::Upgrade, std::string(qb::EnumName(t))); }));
    if (qb::UIHeroSpawner* board = scene.board) {
        subs_.push_back(board->OnBuySound.Subscribe([this] { audio_.Play(SoundCue::Buy); }));
        subs_.push_back(board->OnMergeHero.Subscribe([this](int) { audio_.Play(SoundCue::Merge); }));
    }
    audio_.PlayMusic(qb::MusicKind::Battle);
}

float BattleSounds::PanOf(const engine::Vec3& at) const {
    const float half = scene_.ctx.data ? scene_.ctx.data->scene.fieldHalfWidth : 8;
    const float pan = audio_.panWidth();
    // With a half width of 8 and a pan width of 0.6, x = 4 gives 0.3 and x = -20 is clamped to
    // -0.6; a half width of zero or less gives the centre.
    return half > 0 ? std::clamp(at.x / half, -1.0f, 1.0f) * pan : 0;
}

void BattleSounds::OnHit(qb::EntityParameters* entity, float amount, bool heal) {
    if (!entity || amount <= 0 || heal) return;
    engine::GameObject* go = entity->gameObject();
    if (go->tag == "Gates")
        audio_.Play(SoundCue::GateHit, {}, PanOf(go->position()));
    else
        audio_.Play(SoundCue::Hit, go->tag, PanOf(go->position()));
}

void BattleSounds::OnDeath(qb::EntityParameters* entity) {
    if (!entity) return;
    engine::GameObject* go = entity->gameObject();
    audio_.Play(SoundCue::Death, go->tag, PanOf(go->position()));
}

void BattleSounds::PointerUp(engine::ui::Canvas& canvas, engine::ui::Vec2 p, int pointerId) {
    if (taps_.Up(canvas, p, pointerId)) audio_.Play(SoundCue::Click);
}

void BattleSounds::Update() {
    ++frame_;
    const float stride = audio_.stepDistance();
    // Footfalls: every walker that covered a stride on the ground since its last one.
    for (engine::GameObject* go : scene_.world.FindWithTag("Unit")) {
        auto* u = go->GetComponent<qb::Unit>();
        // A unit skipped here is not stamped, so the sweep after the loop drops its entry and its
        // distance starts again from zero.
        if (!u || !u->animIsAlive) continue;
        const engine::Vec3 at = go->position();
        auto [it, fresh] = walkers_.try_emplace(go->id(), Walker{at, 0, frame_});
        Walker& w = it->second;
        w.seen = frame_;
        if (fresh) continue;
        // Movement during an attack adds nothing, yet `last` still follows it, so that distance is
        // not counted later either.
        if (!u->animIsAttack) w.walked += std::hypot(at.x - w.last.x, at.z - w.last.z);
        w.last = at;
        if (w.walked >= stride) {
            // Keeps the remainder: with a stride of 1.5, a walked distance of 1.6 plays one step
            // and leaves 0.1.
            w.walked = std::fmod(w.walked, stride);
            audio_.Play(SoundCue::Step, {}, PanOf(at));
        }
    }
    std::erase_if(walkers_, [this](const auto& kv) { return kv.second.seen != frame_; });

    // Shots: a projectile that appears has left its shooter; one that is gone has landed.
    if (engine::GameObject* root = scene_.ctx.projectilesRoot) {
        for (engine::GameObject* p : root->children()) {
            auto [it, fresh] = projectiles_.try_emplace(p->id(), Flying{p->name, p->position(), frame_});
            it->second.seen = frame_;
            it->second.at = p->position();
            if (fresh) audio_.Play(SoundCue::Attack, p->name, PanOf(p->position()));
        }
        for (auto it = projectiles_.begin(); it != projectiles_.end();) {
            if (it->second.seen == frame_) {
                ++it;
                continue;
            }
            // The object has left the children by now, so the name and position saved while it
            // flew are used.
            audio_.Play(SoundCue::Impact, it->second.name, PanOf(it->second.at));
            it = projectiles_.erase(it);
        }
    }

    // The end: a fanfare or a horn, and the music gives way to its sting.
    if (!ended_ && scene_.ctx.match) {
        if (const auto& outcome = scene_.ctx.match->Outcome()) {
            ended_ = true;
            const SoundCue cue = *outcome == qb::Result::win    ? SoundCue::Victory
                                 : *outcome == qb::Result::lose ? SoundCue::Defeat
                                                                : SoundCue::Draw;
            audio_.Play(cue);
            audio_.PlaySting(cue);
        }
    }
}

}  // namespace frontend
