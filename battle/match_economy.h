// The mana of one match: both sides' balances and the loop that feeds them, the boost near the
// end, the prices, and the purchases mana pays for (a hero for a side's board, a castle
// upgrade). One per battle, owned by the match controller and reached through the battle's
// context (ctx.economy).
#pragma once

#include <optional>
#include <vector>

#include "battle/battle_context.h"
#include "battle/match_peers.h"
#include "config/battle_data.h"
#include "engine/game_object.h"
#include "engine/routine.h"

namespace qb {

class MatchEconomy {
public:
    MatchEconomy(BattleContext& ctx, engine::World& world, const MatchPeers& peers);
    MatchEconomy(const MatchEconomy&) = delete;
    MatchEconomy& operator=(const MatchEconomy&) = delete;

    // Copies the tuning values the match may change and hands out the starting mana (the
    // second fight gives the opponent half).
    void Start(const GameOptions& options, int fightsCompleted);
    // Feeds both sides every `manaTime` seconds until the match is over.
    engine::Routine ManaLoop();
    // Near the end the loop runs faster: once the seconds left reach the boost time, the first
    // time only. Whether the boost is on.
    bool BoostNearTheEnd(float secondsLeft);
    bool IsManaBuffed() const { return isManaBuffed; }
    // The opponent keeps its own copy of its mana, refreshed every frame.
    void ShareOpponentMana();

    int Mana(Team team) const { return team == Team::red ? redMana : blueMana; }
    // Sets a side's balance (the tutorial empties the opponent's; tools and tests).
    void SetMana(Team team, int mana);
    // Mana a death yields goes to the other side of the one that died.
    void AddMana(int mana, Team yieldedBy);
    void ShowManaDrop(const engine::Vec3& position, int mana, Team team);

    int HeroPrice() const { return heroPrice; }
    // The price of the upgrade from castle level `level` (the data's cost table); none past
    // the table.
    std::optional<int> CastleUpgradePrice(int level) const;
    // The level castles stop at (the data's castleMaxLevel).
    int CastleMaxLevel() const;
    float ManaTime() const { return manaTime; }
    float BuyCoolDown() const { return buyCoolDown; }

    bool CanBuyStatus(Product product, Team team) const;
    // Buys the product for the side; callers ask CanBuyStatus first.
    void BuyItem(Product product, Team team);
    void BuyProduct(Product product, Team team) { BuyItem(product, team); }
    void BuyHeroForTheTeam(Team team);
    void BuyCastleUpgradeForTheTeam(Team team);
    void BuyCastleUpgrade(Team team) { BuyCastleUpgradeForTheTeam(team); }
    // The castle button: buys for the player when it can.
    void BuyCastleForPlayer();
    // The tutorial's next bought hero is the tank it goes on to explain.
    void ReplaceBuyingHero() { isHeroReplaced = true; }
    bool IsHeroReplaced() const { return isHeroReplaced; }

private:
    BattleContext& ctx_;
    engine::World& world_;
    const MatchPeers& peers_;

    int redMana = 0, blueMana = 0;
    int opponentMana = 0;  // the opponent's own copy, refreshed every frame
    int startManaCount = 0, manaPerTime = 5;
    float manaTime = 0.5f;
    bool isManaBuffed = false;
    int heroPrice = 50;
    float buyCoolDown = 2;
    std::vector<int> castleUpgradeCosts;
    bool isHeroReplaced = false;
};

}  // namespace qb
