// The deployer: turns a hero held on a board into a fighting hero on the field, for both sides.
// The player's board deploys from a screen position (the pointer over the field); the computer
// opponent deploys at field points it chose itself. Deployment costs no mana. It also finds the
// field point under the pointer, which the board's target arrow and field shadow follow.
//
// The field is the plane y = 0; the blue half is z <= 0, the red half z >= 0.
#pragma once

#include "battle/battle_context.h"
#include "config/templates.h"
#include "engine/game_object.h"

namespace qb {

class HeroSpawnManager : public engine::Component {
public:
    explicit HeroSpawnManager(BattleContext* ctx) : ctx_(ctx) {}

    // Every deployed hero is placed under this node (the scene's units root when null).
    engine::GameObject* parentHero = nullptr;
    // The last field point found under the pointer; the origin until one is found.
    engine::Vec3 worldPosition{};

    // Heroes each side has deployed this match.
    int blueReleases = 0, redReleases = 0;

    // The field point under the pointer at `screenPosition` (pixels, x and y; z unused): where the
    // camera's ray meets y = 0, or the last point found when it does not.
    engine::Vec3 PositionConverterByCam(const engine::Vec3& screenPosition);

    // Deployment from the board: the field point under the pointer, kept on the side's own half.
    engine::GameObject* HeroSpawner(const ObjectTemplate& hero, const engine::Vec3& screenPosition,
                                    float level, int slotRow, Team team);

    // Deployment at a field point: creates the hero of `hero` (the side's template of its kind)
    // with its merge level, board row and the card level from the side's deck data, registers it
    // with the match, and lets a hero that is not Common deal its deployment blow at once. Blue
    // heroes take the player's meta bonuses.
    engine::GameObject* HeroSpawn(const ObjectTemplate& hero, const engine::Vec3& position, float level,
                                  int slotRow, Team team);

    // The card level of a hero kind in a side's deck data (the first entry of the kind); 1 when
    // the kind is missing.
    int GetLevelForHero(Heroes hero, Team team) const;

private:
    BattleContext* ctx_;
};

}  // namespace qb
