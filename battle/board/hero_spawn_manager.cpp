#include "battle/board/hero_spawn_manager.h"

#include "battle/entity_parameters.h"
#include "battle/field_lists.h"
#include "battle/hero.h"
#include "battle/match_state.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "engine/physics.h"

namespace qb {

engine::Vec3 HeroSpawnManager::PositionConverterByCam(const engine::Vec3& screenPosition) {
    const engine::Ray ray = ctx_->camera.ScreenPointToRay(screenPosition.x, screenPosition.y);
    // A pointer above the horizon misses the field; the hero then lands where the pointer last was.
    if (auto hit = engine::RayPlaneY(ray, 0)) worldPosition = *hit;
    return worldPosition;
}

engine::GameObject* HeroSpawnManager::HeroSpawner(const ObjectTemplate& hero,
                                                  const engine::Vec3& screenPosition, float level,
                                                  int slotRow, Team team) {
    engine::Vec3 point = PositionConverterByCam(screenPosition);
    // Each side deploys on its own half: a drop beyond the middle line lands on it.
    if (team == Team::blue && point.z > 0) point.z = 0;
    if (team == Team::red && point.z < 0) point.z = 0;
    return HeroSpawn(hero, point, level, slotRow, team);
}

int HeroSpawnManager::GetLevelForHero(Heroes hero, Team team) const {
    if (!ctx_->match) return 1;
    const auto& deck = ctx_->match->HeroDeckData(team == Team::blue ? Team::blue : Team::red);
    for (const auto& e : deck)
        if (e.hero == hero) return e.level;
    return 1;
}

engine::GameObject* HeroSpawnManager::HeroSpawn(const ObjectTemplate& tmpl, const engine::Vec3& position,
                                                float level, int slotRow, Team team) {
    if (!ctx_->match || !ctx_->field || (team != Team::blue && team != Team::red)) return nullptr;
    engine::GameObject* parent = parentHero ? parentHero : ctx_->unitsRoot;
    // Red heroes face the blue side.
    const float yaw = team == Team::red ? 180.0f : 0.0f;
    engine::GameObject* go = SpawnTemplate(*ctx_, world(), tmpl, position, yaw, parent, team);
    auto* hero = go->GetComponent<Hero>();
    auto* unit = go->GetComponent<Unit>();
    auto* params = go->GetComponent<EntityParameters>();

    if (hero) {
        hero->mergeLevel = level;
        hero->slotRow = slotRow;
        // A red hero's card level is looked up with the side its template carries; red templates
        // carry red, so this reads the red deck.
        hero->heroLevel = GetLevelForHero(hero->hero, team == Team::blue ? Team::blue : tmpl.team);
    }
    // The spawner gave the unit the battle's match state and field lists; it joins the lists here.
    FieldLists& field = *ctx_->field;

    const GameUnit entry{&tmpl, engine::Ref<engine::GameObject>(go), int(level)};
    if (team == Team::blue) {
        // Only the player's heroes carry the village's bonuses.
        if (params) params->ChangeParametersFromMeta(ctx_->match->MetaParameters(Team::blue));
        if (unit) field.AddUnit(Team::blue, unit);
        field.AddGroundHero(Team::blue, entry);
        blueReleases += 1;
        if (ctx_->host) ctx_->host->OnRelease();
    } else {
        if (unit) field.AddUnit(Team::red, unit);
        field.AddGroundHero(Team::red, entry);
        redReleases += 1;
    }

    if (hero && hero->rarity != Rarity::Common) hero->UserHeroPlacingAbility();
    return go;
}

}  // namespace qb
