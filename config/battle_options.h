// The tuning records the battle reads. Plain data with the initial defaults of a newly authored
// record; the shipped values live in data/ and are read by battle_data_loader.h.
#pragma once

#include <string>
#include <vector>

#include "config/battle_types.h"

namespace qb {

// One combat entity kind: each hero kind, each wave unit kind, towers, gates.
struct UnitsOptions {
    std::string name;  // asset path it was loaded from, e.g. "Options/Units/Tank"
    float hp = 0;
    float dmg = 0;
    float attackSpeed = 0;  // attacks per second
    float radius = 0;
    int droppedMana = 0;
    float metaLevel = 0;
    float critChance = 0;  // 0..1
    float critDamage = 0;  // percent
    float movementSpeed = 0;
    float critChanceIfBot = 0.25f;
    float heroesPowerScaler = 0;
    int pyroman_DotTime = 0;
    int pyroman_DotTicks = 0;
    float freezer_debuffDuration = 0;
    float freezer_debuffPower = 0;
    float manacula_manaDrainChance = 0;
    float manacula_placingAbilityDmg = 0;
    float manacula_placingAbilityRadius = 0;
    float manacula_manaDrainCount = 0;
    float healer_check_time = 2;
    float healer_heal_distance = 2;
    float healer_heal_amount = 100;
    float bomber_bomb_radius = 2;
    float bomber_pushDistance = 0.5f;
    float giant_placingAbilityDmg = 0;
    float giant_placingAbilityRadius = 0;
    float berserker_hpPartLimit = 5;
    float berserker_attackSpeedCoef = 0.5f;
    float shotgun_scatter = 25;
    float orbDamage = 0;
    float orbSpeed = 0;
    float secForNewOrb = 0;
};

// Catalogue entry of one hero kind. The templates are names in the template library.
struct HeroesTransforms {
    Heroes hero = Heroes::Tank;
    std::string heroTransformBlue;
    std::string heroTransformRed;
    Faction faction = Faction::White;
    std::string unitOptions;  // asset path of the kind's UnitsOptions
    Role heroRole = Role::MeleeDamager;
    int availableForAiRating = 0;
};

struct GameOptions {
    int maxHeroLevel = 6;
    int startManaCount = 0;
    int manaPerTime = 5;
    float manaTime = 0.5f;
    int heroPrice = 50;
    float tickTime = 0.01f;
    float buyCoolDown = 2;
    float coolDownDeltaByUpgrade = 0.4f;
    float searchingRadius = 4;
    std::vector<HeroesTransforms> allHeroesTransforms;
    std::vector<std::string> waveRed;  // unit template names, in spawn order
    std::vector<std::string> waveBlue;
    int castleMaxLevel = 5;               // castles start at level 1 and go up to this
    std::vector<int> castleUpgradeCosts;  // price of the upgrade from level L at index L-1
    std::vector<HeroesInfoForCore> aiBaseDeck;
};

struct UpgradeOptions {
    float WaveHpByTimesAdd = 0;
    float WaveDmgByTimesAdd = 0;
    float WaveAttackSpeedByTimesAdd = 0;
    float WaveDmgCoef = 0;
    float WaveAttackSpeedCoef = 0;
    float TowerDmgCoefAdd = 0;
    float TowerAttackSpeedCoef = 0;
    float TowerRadiusDelta = 0;
    float towerBuffTimeFirst = 0;   // authored, read by nothing
    float towerBuffTimeSecond = 0;  // authored, read by nothing
    float buffManaTime = 0;
    float manaBuffTimeCoef = 0;
    // Seconds left when the big final countdown shows (with the mana boost, never before it).
    float finalCountdownTime = 12;
};

struct RowUpgrades {
    float addDmgCoefFirstRow = 1;
    float addHpCoefSecondRow = 1;
    float addAttackSpeedCoefThirdRow = 1;
    float addMovementSpeedCoefThirdRow = 1;  // authored, read by nothing
};

struct RowsSprites {
    std::vector<std::string> spitesForRow;  // image names, indexed by board row
};

struct UpgradesByRowOptions {
    RowUpgrades rowUpgrades;
    RowsSprites rowSprites;
};

struct ParametersByLevel {
    int level = 0;
    float damageDelta = 0;
    float hpDelta = 0;
};

struct HeroesUpgrade {
    Heroes hero = Heroes::Tank;
    std::vector<ParametersByLevel> parameters;
};

struct HeroParametersByUpgradeOptions {
    std::vector<HeroesUpgrade> heroUpgrades;
};

struct DeckPatterns {
    int ratingMin = 0;
    std::vector<Role> pattern;
};

struct DeckPowersDeltaByRating {
    int rating = 0;  // upper end of the bracket
    float deltaPercent = 0;
};

struct PredefinedDecks {
    int index = 0;
    std::vector<HeroesInfoForCore> heroes;
};

struct DeckPatternsOptions {
    std::vector<DeckPatterns> teamPatterns;
    std::vector<DeckPowersDeltaByRating> decksPowersRatingPercent;  // ascending by rating
    std::vector<PredefinedDecks> predefinedDecks;
};

}  // namespace qb
