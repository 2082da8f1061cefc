/*
 * Keeps a mana balance for each side and turns it into heroes and castle upgrades. Start has to
 * run before ManaLoop and any purchase, because it copies in the prices, tick size and interval
 * they read. The loop pays both sides, and the boost changes its pace through the shared manaTime.
 * Purchases test the balance themselves, take the price, then pass the result to the board, the
 * opponent or the towers.
 */
#include "battle/match_economy.h"

#include <algorithm>
#include <limits>

#include "battle/field_lists.h"
#include "battle/match_state.h"
#include "battle/unit.h"
#include "engine/world.h"

namespace qb {

namespace {
// A side's mana only ever grows by ticks, kills and drains; a long match with generous data
// must not wrap it round to a negative balance, so it stops at the largest int instead.
void AddManaTo(int& mana, long long amount) {
    // Added in the wider type because an int sum could overflow before the clamp saw it:
    // 2147483640 plus 50 stops at 2147483647. A negative amount stops at zero.
    const long long sum = static_cast<long long>(mana) + amount;
    mana = static_cast<int>(std::clamp<long long>(sum, 0, std::numeric_limits<int>::max()));
}
}  // namespace

MatchEconomy::MatchEconomy(BattleContext& ctx, engine::World& world, const MatchPeers& peers)
    : ctx_(ctx), world_(world), peers_(peers) {}

void MatchEconomy::Start(const GameOptions& go, int fightsCompleted) {
    startManaCount = go.startManaCount;
    manaPerTime = go.manaPerTime;
    manaTime = go.manaTime;
    heroPrice = go.heroPrice;
    buyCoolDown = go.buyCoolDown;
    castleUpgradeCosts = go.castleUpgradeCosts;
    redMana = blueMana = startManaCount;
    // Integer division drops the remainder: a start of 75 leaves red with 37 and blue with 75.
    if (fightsCompleted == 1) redMana = startManaCount / 2;
}

engine::Routine MatchEconomy::ManaLoop() {
    // The payment comes before the wait, and the result is tested again after it, so a match that
    // ends during a wait pays nothing more.
    while (!(ctx_.match && ctx_.match->GameIsOver())) {
        AddManaTo(redMana, manaPerTime);
        AddManaTo(blueMana, manaPerTime);
        // Read anew before every wait, so the end-of-match boost takes effect at the next tick.
        co_await engine::WaitForSeconds(manaTime);
    }
}

bool MatchEconomy::BoostNearTheEnd(float secondsLeft) {
    const UpgradeOptions& up = ctx_.data->upgradeOptions;
    // manaTime is scaled in place, so the flag must stop a second pass: with a coefficient of 0.5,
    // 0.5 seconds would become 0.25, then 0.125 a frame later.
    if (!isManaBuffed && secondsLeft <= up.buffManaTime) {
        isManaBuffed = true;
        manaTime *= up.manaBuffTimeCoef;
    }
    return isManaBuffed;
}

void MatchEconomy::ShareOpponentMana() {
    opponentMana = redMana;
    if (peers_.opponent) peers_.opponent->SetMana(redMana);
}

void MatchEconomy::SetMana(Team team, int mana) {
    (team == Team::red ? redMana : blueMana) = std::max(0, mana);
}

void MatchEconomy::AddMana(int mana, Team yieldedBy) {
    // To give the player mana, pass Team::red.
    AddManaTo(yieldedBy == Team::blue ? redMana : blueMana, mana);
}

void MatchEconomy::ShowManaDrop(const engine::Vec3& position, int mana, Team team) {
    if (team == Team::red) ctx_.feedback.onFloatingNumber.Invoke(position, mana, FloatingKind::Mana);
}

std::optional<int> MatchEconomy::CastleUpgradePrice(int level) const {
    // Levels count from 1 and the table from 0: with three costs, level 3 reads the last and level
    // 4 has no price.
    if (level < 1 || level - 1 >= int(castleUpgradeCosts.size())) return std::nullopt;
    return castleUpgradeCosts[size_t(level - 1)];
}

bool MatchEconomy::CanBuyStatus(Product product, Team team) const {
    const int mana = Mana(team);
    if (product == Product::buyHero) {
        if (mana < heroPrice) return false;
        if (team == Team::blue) return peers_.board && peers_.board->HasFreeSlot();
        return peers_.opponent && peers_.opponent->HasFreeSlot();
    }
    const int level = ctx_.match ? ctx_.match->CastleLevel(team) : 1;
    // The tighter limit wins: with a maximum of 5 but three costs, upgrades stop at level 4.
    if (level >= CastleMaxLevel() || level - 1 >= int(castleUpgradeCosts.size())) return false;
    return mana >= castleUpgradeCosts[level - 1];
}

int MatchEconomy::CastleMaxLevel() const {
    return ctx_.data->gameOptions.castleMaxLevel;
}

void MatchEconomy::BuyItem(Product product, Team team) {
    if (product == Product::buyHero)
        BuyHeroForTheTeam(team);
    else
        BuyCastleUpgradeForTheTeam(team);
}

void MatchEconomy::BuyHeroForTheTeam(Team team) {
    if (!ctx_.match) return;
    engine::Random& rng = world_.random;
    const auto& deck = ctx_.match->HeroDeck(team);
    if (team == Team::blue) {
        if (blueMana - heroPrice < 0 || deck.empty()) return;
        blueMana -= heroPrice;
        const ObjectTemplate* pick = deck[rng.Range(0, int(deck.size()))];
        // The draw has already happened, so the shared random sequence advances equally either
        // way. A deck without a tank keeps the drawn card.
        if (isHeroReplaced) {
            for (const auto* t : deck)
                if (t->hero == Heroes::Tank) {
                    pick = t;
                    break;
                }
        }
        if (peers_.board) peers_.board->PlaceBoughtHero(pick);
        isHeroReplaced = false;
    } else {
        if (redMana - heroPrice < 0 || deck.empty()) return;
        redMana -= heroPrice;
        const ObjectTemplate* pick = deck[rng.Range(0, int(deck.size()))];
        GameUnit unit{pick, {}, 1};
        if (ctx_.field) ctx_.field->AddFieldUnit(Team::red, unit);
        if (peers_.opponent) peers_.opponent->AddHeroToBoard(unit);
    }
}

void MatchEconomy::BuyCastleUpgradeForTheTeam(Team team) {
    if (!ctx_.match) return;
    const int current = ctx_.match->CastleLevel(team);
    int& mana = team == Team::blue ? blueMana : redMana;
    if (current >= CastleMaxLevel() || current - 1 >= int(castleUpgradeCosts.size())) return;
    const int price = castleUpgradeCosts[current - 1];
    if (mana - price < 0) return;
    const int level = ctx_.match->RaiseCastleLevel(team);
    mana -= price;
    // One value, not one per team: an upgrade by either side lowers it.
    buyCoolDown -= ctx_.data->gameOptions.coolDownDeltaByUpgrade;
    ctx_.feedback.onCastleUpgrade.Invoke(team);
    if (ctx_.field)
        for (const auto& ref : ctx_.field->Towers(team))
            if (Tower* t = ref.get()) t->ChangeTowerParamsByCastleUpgrades(level);
}

void MatchEconomy::BuyCastleForPlayer() {
    if (CanBuyStatus(Product::buyCastleUpgrade, Team::blue)) BuyCastleUpgradeForTheTeam(Team::blue);
}

}  // namespace qb
