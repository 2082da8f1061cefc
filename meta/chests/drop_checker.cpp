/*
 * Measures what a chest really yields against the percentages its table sets. An observer counts
 * the kind, rarity and band draws made inside the openings, while the opened items give the totals
 * and the means per reward. The counts become percentages that stand next to the shares worked out
 * from the table, and the widest gap between the two is kept. The generator starts from the
 * caller's seed, so the same inputs give the same report.
 */
#include "meta/chests/drop_checker.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "config/chest_data.h"
#include "meta/collection/hero_collection_manager.h"

namespace qb {

namespace {

// Counts draws by table index. The vectors have one slot more than their table has entries, and
// that last slot takes the draws that matched nothing.
class Tally : public ILootboxDrawObserver {
public:
    explicit Tally(const LootboxSettings& box) : box_(box) {
        rarity.assign(box.drops.heroes.rarities.size() + 1, 0);
        rarityNotFound.assign(rarity.size(), 0);
        currencyBands.assign(box.drops.currenciesCards.currency.dropSettings.size() + 1, 0);
        cardBands.assign(box.drops.currenciesCards.dropCardsItems.dropSettings.size() + 1, 0);
    }
    void OnKind(bool newHero) override {
        ++boxes;
        (newHero ? kindNew : kindCards)++;
    }
    // With three rarities there are four slots, so index -1 lands in slot 3. A draw without a hero
    // is counted in both vectors, which makes rarityNotFound a part of rarity and not an addition
    // to it.
    void OnRarity(int index, bool found) override {
        size_t i = index < 0 ? rarity.size() - 1 : size_t(index);
        ++rarity[i];
        if (!found) ++rarityNotFound[i];
    }
    void OnBand(bool currency, int index) override {
        auto& v = currency ? currencyBands : cardBands;
        ++v[index < 0 ? v.size() - 1 : size_t(index)];
    }
    long boxes = 0, kindNew = 0, kindCards = 0;
    std::vector<long> rarity, rarityNotFound, currencyBands, cardBands;

private:
    const LootboxSettings& box_;
};

std::string BandName(const DropSettings& b) {
    return std::to_string(b.amountMin) + "-" + std::to_string(b.amountMax);
}

// A part of 3 in a whole of 12 gives 25. An empty whole gives 0 instead of a division by zero, as
// for a chest that made no kind draw.
double Share(long part, long whole) {
    return whole > 0 ? 100.0 * double(part) / double(whole) : 0.0;
}

}  // namespace

DropCheck RunDropCheck(const LootboxesManager& chests, const HeroCollectionManager& collection, int chestId,
                       long count, uint64_t seed) {
    const LootboxSettings box = chests.GetLootboxesOptions(chestId);
    // The table an opening works with, after the collection and the composite rule applied.
    engine::Random random(seed);
    // This chest is never opened; it is built to read the table that Init settled on.
    auto probe = chests.GetLootbox(chestId, &collection, random);
    const auto* common = dynamic_cast<const CommonLootbox*>(probe.get());
    LootboxSettings working = box;
    if (common) working.drops = common->drops;
    const int boxesPerChest = common ? common->numberOfBoxes : 1;
    // The counted openings start at the seed's first number, whatever preparing the probe used up.
    random.Seed(seed);

    // Sized by the working table: a composite chest draws by another chest's lists, which can
    // differ in length from its own.
    Tally tally(working);
    std::map<std::string, double> totals;
    std::vector<std::string> totalOrder;
    long newHeroOpenings = 0;
    for (long n = 0; n < count; ++n) {
        auto chest = chests.GetLootbox(chestId, &collection, random, &tally);
        bool gotNewHero = false;
        for (const auto& item : chest->Open()) {
            std::string key;
            if (item->ResourceType() == ResourceType::currency) {
                key = std::string(EnumName(CurrencyType(item->Type())));
            } else {
                const auto& card = static_cast<const HeroCard&>(*item);
                if (card.cardType == CardType::newHero) {
                    key = "newHero";
                    gotNewHero = true;
                } else {
                    key = "cards";
                }
            }
            // The map sorts by name, so the order of first appearance is kept apart for the
            // report.
            if (!totals.contains(key)) totalOrder.push_back(key);
            totals[key] += double(item->Amount());
        }
        // Counts openings, not heroes: a composite chest that gives two new heroes adds one here.
        if (gotNewHero) ++newHeroOpenings;
    }

    std::vector<DropShareRow> rows;
    if (box.isHeroBox) {
        rows.push_back(
            {"newHero", std::string(EnumName(box.droppedHero)), 100.0, Share(newHeroOpenings, count)});
    } else {
        const auto& d = working.drops;
        auto kinds = EffectiveShares({d.heroes.chance, d.currenciesCards.chance}, 0);
        rows.push_back({"currencyAndCards", "", kinds[1], Share(tally.kindCards, tally.boxes)});
        std::vector<float> rc;
        for (const auto& r : d.heroes.rarities) rc.push_back(r.chance);
        auto rarities = EffectiveShares(rc, -1);
        for (size_t i = 0; i < rarities.size(); ++i) {
            bool none = i == rc.size();
            if (none && rarities[i] <= 0) continue;
            std::string name = none ? "none" : std::string(EnumName(d.heroes.rarities[i].heroRarity));
            // A rarity's chance applies within new-hero openings, so it is scaled to a share of
            // boxes: 20 percent new-hero openings with 30 percent for a rarity give 6.
            rows.push_back(
                {"newHero", name, kinds[0] * rarities[i] / 100, Share(tally.rarity[i], tally.boxes)});
        }
        for (size_t i = 0; i < rarities.size(); ++i)
            if (tally.rarityNotFound[i] > 0) {
                std::string name =
                    i == rc.size() ? "none" : std::string(EnumName(d.heroes.rarities[i].heroRarity));
                // These depend on the collection and have no configured share, which keeps them
                // out of the deviation below.
                rows.push_back({"newHero (no hero left: cards instead)", name, std::nullopt,
                                Share(tally.rarityNotFound[i], tally.boxes)});
            }
        auto bandRows = [&](const std::string& reward, const std::vector<DropSettings>& bands,
                            const std::vector<long>& counts) {
            std::vector<float> bc;
            for (const auto& b : bands) bc.push_back(b.chance);
            auto shares = EffectiveShares(bc, -1);
            long all = 0;
            for (long c : counts) all += c;
            // Without draws the observed zeros would show up as deviations, so the reward gets no
            // rows.
            if (all == 0) return;
            for (size_t i = 0; i < shares.size(); ++i) {
                bool none = i == bc.size();
                if (none && shares[i] <= 0) continue;
                rows.push_back({reward, none ? "amount 0" : "amount " + BandName(bands[i]), shares[i],
                                Share(counts[i], all)});
            }
        };
        bandRows(std::string(EnumName(d.currenciesCards.currency.type)),
                 d.currenciesCards.currency.dropSettings, tally.currencyBands);
        bandRows("cards", d.currenciesCards.dropCardsItems.dropSettings, tally.cardBands);
    }
    double maxDeviation = 0;
    for (const auto& r : rows)
        if (r.configured) maxDeviation = std::max(maxDeviation, std::fabs(r.observed - *r.configured));

    DropCheck out;
    out.chest = box;
    out.count = count;
    out.boxesPerChest = boxesPerChest;
    out.shares = std::move(rows);
    // Divided by chests, not by common boxes. With a count of 0 no key was collected, so nothing
    // is divided.
    for (const auto& key : totalOrder) out.means.emplace_back(key, totals[key] / double(count));
    out.maxDeviation = maxDeviation;
    return out;
}

}  // namespace qb
