/*
 * Turns the battle's feedback events into state that can be drawn, and keeps that state moving
 * frame by frame. The handlers set up in the constructor record hits, deaths, upgrades and shakes
 * as they arrive. Update then releases summed damage, ages the floating numbers, follows each
 * unit's attack and walk, and announces the result. Scaled time drives the damage summaries and
 * the castle effects, while unscaled time drives the numbers, the shake and every motion. Handlers
 * stamp with the real time of the last Update, so Update must run once per frame, after the scene
 * has stepped.
 */
#include "frontend/battle_presenter.h"

#include <algorithm>
#include <cmath>

#include "battle/battle_scene.h"
#include "battle/entity_parameters.h"
#include "battle/field_lists.h"
#include "battle/game_manager.h"
#include "battle/hero.h"
#include "battle/match_economy.h"
#include "battle/match_state.h"
#include "battle/unit.h"
#include "engine/log.h"
#include "frontend/icons.h"

namespace frontend {

// A second call during a shake restarts the time but keeps the offset already built up, so the
// camera does not jump back first.
void Shaker::StartShake() {
    engine::log::Info("START SHAKE");
    _isShaked = true;
    _currentShakeTime = 0;
}

void Shaker::Update(float unscaledDelta, engine::Random& random) {
    if (!_isShaked) return;
    // Debug level: one line a frame would drown everything else on stderr.
    engine::log::Debug("SHAKE SHAKE");
    // From where it stands: each frame adds a fresh offset to the last one.
    offset.x += random.Range(-_magnitude, _magnitude);
    // The offsets add up, so it can drift further than one magnitude: at 0.12 a frame, five frames
    // reach at most 0.6 on each axis.
    offset.z += random.Range(-_magnitude, _magnitude);
    _currentShakeTime += unscaledDelta;
    // The last frame's offset is thrown away, so the camera is back at rest as soon as the time is
    // up. With frames of 0.1 s and a duration of 0.35 s, this happens on the fourth.
    if (_currentShakeTime >= _duration) {
        offset = {};
        _isShaked = false;
    }
}

void CastleAnimation::Update(float dt) {
    stateTime += dt;
    if (state == kLevelUp && stateTime >= kLevelUpLength) Play(kIdle);
}

// The handlers capture this, and the class cannot be copied, so the pointer they hold stays the
// right one.
BattlePresenter::BattlePresenter(qb::BattleScene& scene)
    : crowd(Presentation().crowd), motionOptions(Presentation().motion), scene_(scene) {
    qb::BattleFeedback& fb = scene.ctx.feedback;
    subs_.push_back(
        fb.onHpChanged.Subscribe([this](qb::EntityParameters* e, float amount, bool crit, bool heal) {
            ChangeHpUI(e, amount, crit, heal);
            // Heals and empty changes stop here, so only real damage shakes the gates or marks a
            // unit as hit.
            if (!e || amount <= 0 || heal) return;
            engine::GameObject* go = e->gameObject();
            if (go->tag == "Gates") gateHit_[e->team == qb::Team::red ? 0 : 1] = realTime_;
            if (go->tag == "Unit") motions_[go->id()].lastHit = realTime_;
        }));
    subs_.push_back(fb.onFloatingNumber.Subscribe([this](engine::Vec3 at, int amount, qb::FloatingKind kind) {
        // Only mana and the critical text are taken from this event; damage and heal amounts come
        // through onHpChanged.
        if (kind == qb::FloatingKind::Mana) Spawn(at, std::string("+").append(std::to_string(amount)), kind);
        // The critical text sits one unit above the hit.
        if (kind == qb::FloatingKind::CriticalText) Spawn(at + engine::Vec3{0, 1, 0}, "CRIT!", kind);
    }));
    subs_.push_back(fb.onCameraShake.Subscribe([this] { shaker.StartShake(); }));
    subs_.push_back(fb.onCastleUpgrade.Subscribe([this](qb::Team t) {
        (t == qb::Team::red ? castleRed_ : castleBlue_).Play(CastleAnimation::kLevelUp);
        onSound.Invoke(SoundCue::Upgrade);
    }));
    subs_.push_back(fb.onDeath.Subscribe([this](qb::EntityParameters* e) {
        // At death the bar goes and whatever damage was waiting is dropped.
        Tracked& t = Track(e);
        t.display.barVisible = false;
        // Without this, the next summary would raise a damage number over an entity that has
        // already fallen.
        t.display.dmgSumm = 0;
        engine::GameObject* go = e->gameObject();
        // Index 0 is red and 1 is blue, the same order as gateHit_ and the towersLost of
        // MatchFacts.
        if (go->tag == "Tower") ++towersLost_[e->team == qb::Team::red ? 0 : 1];
        if (go->tag == "Unit")
            puffs_.push_back({go->position(), realTime_, e->team, go->GetComponent<qb::Hero>() != nullptr});
        onSound.Invoke(SoundCue::Death);
    }));
}

int BattlePresenter::LevelOf(const qb::EntityParameters& entity) const {
    // Asked for every unit every frame: a walker knows its hero part, so no search of the components.
    if (const auto* walker = dynamic_cast<const qb::Unit*>(entity.unit))
        if (const qb::Hero* hero = walker->hero) return int(hero->mergeLevel);
    // A structure's template keeps the level it was built with; the side's castle level is what
    // its upgrades raise (and what its towers grow by).
    const std::string& tag = entity.gameObject()->tag;
    if ((tag == "Tower" || tag == "Gates") && scene_.ctx.match)
        return scene_.ctx.match->CastleLevel(entity.team);
    // Walkers without a hero part end here too, as do structures when there is no match.
    return int(entity.metaLevel);
}

const UnitMotion* BattlePresenter::MotionOf(const engine::GameObject* unit) const {
    auto it = motions_.find(unit->id());
    return it == motions_.end() ? nullptr : &it->second;
}

MatchFacts BattlePresenter::Facts() const {
    MatchFacts f;
    f.heroesReleased = int(releasedHeroes_.size());
    f.towersLost[0] = towersLost_[0];
    f.towersLost[1] = towersLost_[1];
    if (const qb::MatchState* m = scene_.ctx.match) {
        f.merges = m->CountOfMerges();
        // Level 1 counts as no upgrade, so a castle at level 3 gives 2.
        f.castleUpgrades = m->CastleLevel(qb::Team::blue) - 1;
    }
    if (const qb::MatchEconomy* e = scene_.ctx.economy) {
        f.manaLeft = e->Mana(qb::Team::blue);
        f.heroPrice = e->HeroPrice();
    }
    return f;
}

BattlePresenter::Tracked& BattlePresenter::Track(qb::EntityParameters* entity) {
    auto it = tracked_.find(entity);
    // A freed entity's address can come back for a new one; a dead Ref tells them apart.
    if (it != tracked_.end() && !it->second.entity) tracked_.erase(it), it = tracked_.end();
    if (it == tracked_.end()) {
        Tracked t;
        // The map key is only an address; this Ref is what later shows that the entity is gone.
        t.entity = entity;
        // The first summary runs at once, then every timeRep.
        t.display.nextSummary = scene_.world.clock.time;
        it = tracked_.emplace(entity, std::move(t)).first;
    }
    return it->second;
}

// Null means the entity was never tracked or is gone. Looking it up adds no entry.
const HealthDisplay* BattlePresenter::Health(const qb::EntityParameters* entity) const {
    auto it = tracked_.find(entity);
    return it == tracked_.end() || !it->second.entity ? nullptr : &it->second.display;
}

void BattlePresenter::Spawn(const engine::Vec3& at, std::string text, qb::FloatingKind kind) {
    FloatingNumber n;
    n.world = at;
    n.text = std::move(text);
    n.kind = kind;
    floating_.push_back(std::move(n));
    Cap();
}

// A number that grows keeps its place and its age, so it still fades on the first hit's schedule.
// A hit of 12 followed by one of 30 within mergeSeconds reads 42. The target is only compared,
// never dereferenced, so it may outlive its entity.
void BattlePresenter::SpawnAmount(const qb::EntityParameters* target, const engine::Vec3& at, int amount,
                                  qb::FloatingKind kind) {
    // Without summing the designer asked to see every hit, so nothing adds up then.
    for (FloatingNumber& n : floating_)
        if (summed && n.target == target && n.kind == kind && n.age < crowd.mergeSeconds) {
            n.amount += amount;
            n.text = std::to_string(n.amount);
            return;
        }
    FloatingNumber n;
    n.world = at;
    n.target = target;
    n.amount = amount;
    n.text = std::to_string(amount);
    n.kind = kind;
    floating_.push_back(std::move(n));
    Cap();
}

// New numbers are appended, so the front of the list is the oldest. Under a full screen of
// criticals, a new plain damage number is itself the first to go.
void BattlePresenter::Cap() {
    const size_t max = size_t(std::max(1, crowd.maxFloatingNumbers));
    for (qb::FloatingKind first : {qb::FloatingKind::Damage, qb::FloatingKind::Heal}) {
        while (floating_.size() > max) {
            auto it = std::find_if(floating_.begin(), floating_.end(),
                                   [first](const FloatingNumber& n) { return n.kind == first; });
            if (it == floating_.end()) break;
            floating_.erase(it);
        }
    }
    if (floating_.size() > max)
        floating_.erase(floating_.begin(), floating_.begin() + long(floating_.size() - max));
}

void BattlePresenter::ChangeHpUI(qb::EntityParameters* entity, float amount, bool critical, bool heal) {
    if (!entity) return;
    // Tracking comes before the amount check, so even a change of zero gives the entity a health
    // display.
    Tracked& t = Track(entity);
    if (amount <= 0) return;
    const engine::Vec3 above = entity->gameObject()->position() + engine::Vec3{0, 2, 0};
    if (critical) {
        // A critical takes the waiting damage with it: 12 waiting and a critical of 30 show 42 at
        // once, and nothing is left for the next summary.
        t.display.dmgSumm += amount;
        SpawnAmount(entity, above, int(t.display.dmgSumm), qb::FloatingKind::Critical);
        t.display.dmgSumm = 0;
    } else if (heal) {
        SpawnAmount(entity, above, int(amount), qb::FloatingKind::Heal);
    } else if (summed) {
        t.display.dmgSumm += amount;
    } else {
        SpawnAmount(entity, above, int(amount), qb::FloatingKind::Damage);
    }
}

void BattlePresenter::Update() {
    const engine::Clock& clock = scene_.world.clock;
    const float realDt = clock.unscaledDeltaTime;

    for (auto it = tracked_.begin(); it != tracked_.end();) {
        qb::EntityParameters* e = it->second.entity.get();
        if (!e) {
            it = tracked_.erase(it);
            continue;
        }
        HealthDisplay& d = it->second.display;
        if (summed && clock.time >= d.nextSummary) {
            if (d.dmgSumm > 0) {
                SpawnAmount(e, e->gameObject()->position() + engine::Vec3{0, 2, 0}, int(d.dmgSumm),
                            qb::FloatingKind::Damage);
                d.dmgSumm = 0;
            }
            d.nextSummary += timeRep;
            // Stepping from the due time keeps an even rhythm; after a long gap it restarts from
            // now instead of catching up. With timeRep 0.5 and a summary due at 10.0, a clock at
            // 10.02 gives 10.5, but one at 11.2 gives 11.7.
            if (d.nextSummary < clock.time) d.nextSummary = clock.time + timeRep;
        }
        ++it;
    }

    // The numbers rise and fade on real time, so they finish even on the frozen end screen.
    for (auto& n : floating_) n.age += realDt;
    std::erase_if(floating_, [](const FloatingNumber& n) { return n.age >= n.life; });

    shaker.Update(realDt, scene_.world.presentationRandom);
    // Scaled time here: the castle effect stops with the match, unlike the shake.
    castleRed_.Update(clock.deltaTime);
    castleBlue_.Update(clock.deltaTime);

    realTime_ += realDt;
    // The attack sound is cued where an attack animation starts, and so is its lunge.
    for (engine::GameObject* go : scene_.world.FindWithTag("Unit")) {
        auto* u = go->GetComponent<qb::Unit>();
        if (!u) continue;
        bool& was = attacking_[u];
        // Only the change from not attacking to attacking counts, so an attack held over many
        // frames is cued once.
        const bool starts = u->animIsAttack && !was;
        if (starts) onSound.Invoke(SoundCue::Attack);
        was = u->animIsAttack;
        // Placed after the cue, so attack sounds still play with motion off.
        if (!motion) continue;
        auto [it, fresh] = motions_.try_emplace(go->id());
        UnitMotion& m = it->second;
        const engine::Vec3 at = go->position();
        // The id spreads the starting phases: id 100 leaves 3, which gives 1.83.
        if (fresh) m.phase = float(go->id() % 97) * 0.61f;
        if (starts) m.attackStart = realTime_;
        const engine::Vec3 step = at - m.lastPosition;
        // A fresh entry has no earlier position to compare with, so it never counts as walking.
        // Height is ignored, and the step must be longer than 0.001.
        m.walking = !fresh && u->animIsAlive && step.x * step.x + step.z * step.z > 1e-6f;
        if (m.walking) m.phase += realDt * motionOptions.walkBobPerSecond;
        m.lastPosition = at;
    }
    // Keyed by address and not pruned per unit, so this bounds its growth.
    if (attacking_.size() > 4096) attacking_.clear();

    // Every hero of ours that stood on the field, once each.
    if (const qb::FieldLists* field = scene_.ctx.field)
        for (const qb::GameUnit& g : field->GroundHeroUnitList(qb::Team::blue))
            if (engine::GameObject* hero = g.unitObject.get()) releasedHeroes_.insert(hero->id());

    if (motion) {
        // Forget units that are gone; their puffs and trails end on their own.
        if (motions_.size() > 64 && scene_.world.clock.frameCount % 60 == 0) {
            // Rebuilding the live set costs a full search, hence the size limit and the once in 60
            // frames.
            std::set<uint64_t> live;
            for (engine::GameObject* go : scene_.world.FindWithTag("Unit")) live.insert(go->id());
            std::erase_if(motions_, [&](const auto& kv) { return !live.contains(kv.first); });
        }
        std::erase_if(puffs_,
                      [&](const Puff& p) { return realTime_ - p.start > motionOptions.deathFadeSeconds; });
        // The trails: each projectile's positions over the last moments.
        const qb::TemplateLibrary& library = scene_.ctx.data->templates;
        std::set<uint64_t> flying;
        for (engine::GameObject* go : scene_.world.FindWithTag("")) {
            if (!go->activeInHierarchy()) continue;
            const qb::ObjectTemplate* t = library.Find(go->name);
            if (!t || (t->kind != qb::TemplateKind::Projectile && t->kind != qb::TemplateKind::Pellet))
                continue;
            Trail& trail = trails_[go->id()];
            trail.points.emplace_back(realTime_, go->position());
            std::erase_if(trail.points, [&](const auto& p) {
                return realTime_ - p.first > std::max(0.0f, motionOptions.trailSeconds);
            });
            flying.insert(go->id());
        }
        // A trail goes in the same frame its projectile is no longer found active.
        std::erase_if(trails_, [&](const auto& kv) { return !flying.contains(kv.first); });
    } else {
        // The event handlers add hits and puffs even with motion off, so these are emptied every
        // frame.
        motions_.clear();
        puffs_.clear();
        trails_.clear();
    }

    // The end's moment begins with the result, once.
    if (resultCode_ < 0 && scene_.ctx.match && scene_.ctx.match->Outcome()) {
        const qb::Result r = *scene_.ctx.match->Outcome();
        // Set before the event is raised, so it fires once and subscribers already read the final
        // code.
        resultCode_ = r == qb::Result::lose ? 0 : (r == qb::Result::win ? 1 : 2);
        resultStart_ = realTime_;
        onResultMoment.Invoke(resultCode_);
    }
}

engine::Camera BattlePresenter::DrawCamera() const {
    engine::Camera c = scene_.ctx.camera;
    // The rig moves; its rotation does not.
    c.position += shaker.offset;
    // Position and target move by the same amount, which keeps the viewing direction. Only the
    // copy is shifted, so the shake never builds up in the scene's own camera.
    c.target += shaker.offset;
    return c;
}

}  // namespace frontend
