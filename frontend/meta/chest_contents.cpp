/*
 * Turns a chest's settings into display lines with percentages, plus one short summary line.
 * DescribeChestContents finds the drop table an opening would use and has qb::EffectiveShares turn
 * its raw chances into shares. Each kind of opening gives a heading, followed by the lines for
 * what that kind holds. ChanceText formats a share for the summary, and the chest popup calls it
 * for the lines' own percentages.
 */
#include "frontend/meta/chest_contents.h"

#include <cstdio>

#include "config/chest_data.h"
#include "frontend/meta/meta_pictures.h"
#include "meta/chests/lootboxes_manager.h"
#include "meta/resources/resources.h"

namespace frontend {

namespace {

std::vector<float> ChancesOf(const std::vector<qb::DropSettings>& bands) {
    std::vector<float> out;
    for (const auto& b : bands) out.push_back(b.chance);
    return out;
}

std::string Band(const qb::DropSettings& b) {
    return b.amountMin == b.amountMax ? std::to_string(b.amountMin)
                                      : std::to_string(b.amountMin) + "-" + std::to_string(b.amountMax);
}

}  // namespace

std::string ChanceText(double percent) {
    // Without this case 0.04 would print as "0%", as if the drop were impossible. An exact zero
    // goes on and does read "0%".
    if (percent > 0 && percent < 0.1) return "<0.1%";
    char buf[32];
    // Rounds half up to one decimal: 2.46 gives 25.1, is cut to 25 and becomes 2.5. The format
    // then drops a decimal of zero, so 24.97 reads "25%". The cast cuts towards zero, so this
    // holds for values from zero up.
    const double rounded = double(long(percent * 10 + 0.5)) / 10;
    std::snprintf(buf, sizeof buf, rounded == double(long(rounded)) ? "%.0f%%" : "%.1f%%", rounded);
    return buf;
}

ChestContents DescribeChestContents(const qb::LootboxesManager& chests,
                                    const qb::HeroCollectionManager* collection, int chestId) {
    ChestContents out;
    // An unknown id gives an empty result: no lines and no brief. Callers must cope with that.
    if (!chests.Exists(chestId)) return out;
    const qb::LootboxSettings box = chests.GetLootboxesOptions(chestId);
    if (box.isHeroBox) {
        out.lines.push_back(
            {PortraitSprite(box.droppedHero), "New hero: " + HeroDisplayName(box.droppedHero), 100, true});
        out.brief = HeroDisplayName(box.droppedHero);
        return out;
    }
    // The table an opening works with: the chest's own preparation decides it, so what is shown
    // is what is drawn. Preparing draws nothing.
    engine::Random unused(1);
    auto probe = chests.GetLootbox(chestId, collection, unused);
    // The cast gives null for a chest that is not a CommonLootbox; its own settings and a count of
    // one are used then. `common` points into `probe`, so `probe` has to stay alive while it is
    // read.
    const auto* common = dynamic_cast<const qb::CommonLootbox*>(probe.get());
    const qb::Drops d = common ? common->drops : box.drops;
    const int boxes = common ? common->numberOfBoxes : 1;
    if (box.isCompositeFromCommon && boxes > 1) {
        const std::string name = chests.GetLootboxesOptions(1).name;
        out.opensAs =
            "Opens as " + std::to_string(boxes) + " " + (name.empty() ? "common chests" : name + "s");
    }

    // Kind draw: a roll no running sum exceeds is a new-hero opening.
    const auto kinds = qb::EffectiveShares({d.heroes.chance, d.currenciesCards.chance}, 0);
    if (kinds[0] > 0) {
        out.lines.push_back({"icon:newHero", "New hero", kinds[0], true});
        // These shares are within a new-hero opening and are not multiplied by the heading's. With
        // a heading of 25% and a rarity line of 40%, that rarity comes in 10% of openings. The
        // result holds one entry per rarity and then the remainder, which is read below with
        // back().
        const auto rarities = qb::EffectiveShares(
            [&] {
                std::vector<float> c;
                for (const auto& r : d.heroes.rarities) c.push_back(r.chance);
                return c;
            }(),
            -1);
        for (size_t i = 0; i < d.heroes.rarities.size(); ++i)
            if (rarities[i] > 0)
                out.lines.push_back({"icon:newHero",
                                     std::string(qb::EnumName(d.heroes.rarities[i].heroRarity)) + " hero",
                                     rarities[i]});
        // No rarity drawn, or none left to find: a card stack comes instead.
        if (rarities.back() > 0) out.lines.push_back({"icon:cards", "A card stack instead", rarities.back()});
    }
    const auto& cc = d.currenciesCards;
    if (kinds[1] > 0) {
        const std::string currency = qb::CurrencyDisplayName(cc.currency.type);
        out.lines.push_back({CurrencySprite(cc.currency.type), currency + " and cards", kinds[1], true});
        const auto shares = qb::EffectiveShares(ChancesOf(cc.currency.dropSettings), -1);
        for (size_t i = 0; i < cc.currency.dropSettings.size(); ++i)
            if (shares[i] > 0)
                out.lines.push_back({CurrencySprite(cc.currency.type),
                                     Band(cc.currency.dropSettings[i]) + " " + currency, shares[i]});
        const int stacks = cc.dropCardsItems.heroesCount;
        if (stacks > 0) {
            const auto cardShares = qb::EffectiveShares(ChancesOf(cc.dropCardsItems.dropSettings), -1);
            const std::string each =
                stacks == 1 ? "1 stack: " : "Each of " + std::to_string(stacks) + " stacks: ";
            for (size_t i = 0; i < cc.dropCardsItems.dropSettings.size(); ++i)
                if (cardShares[i] > 0)
                    out.lines.push_back({"icon:cards",
                                         each + Band(cc.dropCardsItems.dropSettings[i]) + " cards",
                                         cardShares[i]});
        }
    }
    // The shop card's line: the chance of a new hero, else the currency's range.
    const std::string times = boxes > 1 ? std::to_string(boxes) + " x " : "";
    if (kinds[0] > 0) {
        out.brief = times + "New hero " + ChanceText(kinds[0]);
    } else if (!cc.currency.dropSettings.empty()) {
        // Finds the span over all bands: 100-200 and 50-80 give "50-200". Starting `hi` at a
        // minimum is harmless, because the loop visits the first band too and takes its maximum.
        // With no hero chance and no bands the brief stays empty.
        int lo = cc.currency.dropSettings.front().amountMin, hi = lo;
        for (const auto& b : cc.currency.dropSettings) {
            lo = std::min(lo, b.amountMin);
            hi = std::max(hi, b.amountMax);
        }
        out.brief = times + std::to_string(lo) + "-" + std::to_string(hi) + " " +
                    qb::CurrencyDisplayName(cc.currency.type);
    }
    return out;
}

}  // namespace frontend
