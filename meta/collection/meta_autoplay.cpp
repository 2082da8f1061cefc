#include "meta/collection/meta_autoplay.h"

#include <algorithm>
#include <vector>

#include "engine/log.h"
#include "meta/core/session.h"

namespace qb {

namespace {

// A bound on one visit's claims: a road always ends, but a broken one must not hang the loop.
constexpr int kMaxClaimsPerVisit = 200;

int ClaimRoad(RatingManager& rating) {
    int claims = 0;
    rating.UpdateReward();
    while (claims < kMaxClaimsPerVisit && rating.mainSlot.isAvailable && !rating.mainSlot.isClaimed &&
           rating.mainSlot.PreviousIsClaimed()) {
        const int before = rating.lastClaimedRaiting;
        rating.mainSlot.Claim();
        if (rating.lastClaimedRaiting == before) break;
        ++claims;
    }
    return claims;
}

int UpgradeHeroes(HeroCollectionManager& collection, ResourcesManager& resources) {
    // The deck first: those are the heroes that fight.
    std::vector<Heroes> order = collection.heroesInDeck;
    for (const auto& e : collection.heroesList)
        if (std::find(order.begin(), order.end(), e.hero) == order.end()) order.push_back(e.hero);
    int upgrades = 0;
    for (Heroes hero : order) {
        for (;;) {
            const auto* e = collection.Find(hero);
            if (!e || !collection.RequestUpgradeAvaliability(hero)) break;
            const CardsLevel cost = collection.GetNextUpgradeCost(hero);
            if (resources.Get(CurrencyType::currency_soft_core) < cost.softRequired) break;
            const int level = e->level;
            collection.RequestUpgrade(hero);
            if (collection.Find(hero)->level == level) break;
            ++upgrades;
        }
    }
    return upgrades;
}

int ImproveDeck(HeroCollectionManager& collection) {
    int swaps = 0;
    // One swap at a time, each against the deck as it is then, so the deck gains its strongest.
    for (int guard = 0; guard < HeroCollectionManager::kDeckSlots; ++guard) {
        const HeroesCollectionData* best = nullptr;
        float bestPower = 0;
        for (const auto& e : collection.heroesList) {
            if (!collection.CanUseInDeck(e.hero)) continue;
            float p = collection.HeroPower(e.hero, e.level);
            if (!best || p > bestPower) best = &e, bestPower = p;
        }
        const HeroesCollectionData* weakest = nullptr;
        float weakestPower = 0;
        for (const auto* e : collection.DeckEntries()) {
            float p = collection.HeroPower(e->hero, e->level);
            if (!weakest || p < weakestPower) weakest = e, weakestPower = p;
        }
        if (!best || !weakest || bestPower <= weakestPower) break;
        const Heroes in = best->hero, out = weakest->hero;
        collection.SelectHeroToDeck(in);
        if (!collection.RemoveHeroFromDeck(out)) {
            collection.selectedToDeckCard.reset();
            break;
        }
        engine::log::Info(std::string("Autoplay: ") + std::string(EnumName(in)) + " replaces " +
                          std::string(EnumName(out)) + " in the deck");
        ++swaps;
    }
    return swaps;
}

}  // namespace

MetaAutoplayMoves PlayCollectionAndRoad(Session& s) {
    MetaAutoplayMoves moves;
    if (!s.tutorial.isTutorialFinished) return moves;
    moves.claims = ClaimRoad(s.rating);
    for (const auto& e : s.collection.heroesList)
        if (e.newFlag) {
            s.collection.CardSeen(e.hero);
            ++moves.seen;
        }
    moves.upgrades = UpgradeHeroes(s.collection, s.resources);
    moves.swaps = ImproveDeck(s.collection);
    // An upgrade can make a deck hero the weakest no more, and a swap needs no gold: upgrades of
    // the heroes that just joined come next visit.
    return moves;
}

}  // namespace qb
