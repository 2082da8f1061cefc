/*
 * Makes, restores, sells and stores one day's set of free rewards and card offers. Start reads the
 * stored records and keeps them if they belong to the given day; otherwise it draws a new set from
 * the settings. Purchases then change only an offer's state here, while currency and cards move
 * through the wired managers. Write turns the set into JSON that the readers in this file accept,
 * so the key names and enum numbers on both sides must stay in step. The same readers and writer
 * serve to put stored records into canonical key order.
 */
#include "meta/daily/daily_deals.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

#include "engine/log.h"
#include "meta/collection/hero_collection_manager.h"
#include "meta/core/save.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/resources/resources_manager.h"
#include "meta/ui/popup_system.h"

namespace qb {

using ojson = nlohmann::ordered_json;

// Splits Unix seconds into UTC fields. The C library counts years from 1900 and months from 0,
// hence the two corrections: 1700000000 gives tm_year 123 and tm_mon 10, stored as 2023 and 11.
// Milliseconds are 0 because the input holds whole seconds.
DateTimeData DateTimeData::FromUnix(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm utc{};
    gmtime_r(&tt, &utc);
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0};
}

// The inverse of FromUnix, leaving out the milliseconds. timegm reads the fields as UTC whatever
// the device's time zone; a local-time conversion would shift the result, and Start's exact
// comparison with `dayStart` would fail.
int64_t DateTimeData::ToUnix() const {
    std::tm utc{};
    utc.tm_year = Year - 1900;
    utc.tm_mon = Month - 1;
    utc.tm_mday = Day;
    utc.tm_hour = Hour;
    utc.tm_min = Minute;
    utc.tm_sec = Second;
    return int64_t(timegm(&utc));
}

// Silver and gold are two different soft currencies here, so prices and balances must be matched
// through this mapping. A value outside the enum falls back to the silver balance.
CurrencyType BalanceOf(daily_deals::Currency currency) {
    switch (currency) {
        case daily_deals::Currency::Silver:
            return CurrencyType::currency_soft_buildings;
        case daily_deals::Currency::Gold:
            return CurrencyType::currency_soft_core;
        case daily_deals::Currency::Gem:
            return CurrencyType::currency_hard;
    }
    return CurrencyType::currency_soft_buildings;
}

namespace {

// Lenient readers of the stored records: a field that is absent or of another kind keeps its
// initial value, an enum number the game does not know makes the record unreadable.
template <typename T>
bool Num(const ojson& o, const char* key, T& out) {
    auto it = o.find(key);
    // Floating-point numbers are refused too: a stored 5.0 leaves `out` as it was, while 5 is
    // read.
    if (it == o.end() || !it->is_number_integer()) return false;
    out = it->get<T>();
    return true;
}

// Works for enums numbered from 0 without gaps, as `count` is the first number refused. With a
// count of 2, the numbers 0 and 1 are accepted and 2 or -1 is not.
template <typename E>
bool Enum(const ojson& o, const char* key, E& out, int count) {
    int v = 0;
    if (!Num(o, key, v) || v < 0 || v >= count) return false;
    out = E(v);
    return true;
}

bool ReadFree(const ojson& o, FreeDailyOfferData& out) {
    if (!o.is_object()) return false;
    if (!Enum(o, "State", out.State, 2)) return false;
    auto c = o.find("Config");
    if (c == o.end() || !c->is_object()) return false;
    if (!Enum(*c, "Reward", out.Config.Reward, EnumNames<FreeDailyOfferRewardType>::count)) return false;
    // Both are optional: the results are ignored, so a record without them still counts as
    // readable and keeps the defaults.
    Num(*c, "DropFactor", out.Config.DropFactor);
    Num(*c, "Quantity", out.Config.Quantity);
    return true;
}

// The fields BuyOffer works with are required, and a negative cost or quantity makes the record
// unreadable. Config is optional, because buying an offer does not consult it.
bool ReadOffer(const ojson& o, DailyOfferData& out) {
    if (!o.is_object()) return false;
    if (!Num(o, "Cost", out.Cost) || out.Cost < 0) return false;
    if (!Enum(o, "State", out.State, 2)) return false;
    if (!Enum(o, "Currency", out.Currency, EnumNames<daily_deals::Currency>::count)) return false;
    if (!Num(o, "RewardQuantity", out.RewardQuantity) || out.RewardQuantity < 0) return false;
    if (!Enum(o, "Reward", out.Reward, kHeroKindCount)) return false;
    if (auto c = o.find("Config"); c != o.end() && c->is_object()) {
        Enum(*c, "Currency", out.Config.Currency, EnumNames<daily_deals::Currency>::count);
        if (auto q = c->find("RewardQuantity"); q != c->end() && q->is_object()) {
            Num(*q, "Min", out.Config.RewardQuantity.Min);
            Num(*q, "Max", out.Config.RewardQuantity.Max);
        }
    }
    return true;
}

// Never fails: missing fields stay 0, so a damaged date usually ends up as not set, and Start then
// draws a new set.
DateTimeData ReadDate(const ojson& o) {
    DateTimeData d;
    if (!o.is_object()) return d;
    Num(o, "Year", d.Year);
    Num(o, "Month", d.Month);
    Num(o, "Day", d.Day);
    Num(o, "Hour", d.Hour);
    Num(o, "Minute", d.Minute);
    Num(o, "Second", d.Second);
    Num(o, "Millisecond", d.Millisecond);
    return d;
}

// The order of the keys here is the stored order, as ordered_json keeps keys in the order they
// were inserted.
ojson DateJson(const DateTimeData& d) {
    return ojson{{"Year", d.Year},
                 {"Month", d.Month},
                 {"Day", d.Day},
                 {"Hour", d.Hour},
                 {"Minute", d.Minute},
                 {"Second", d.Second},
                 {"Millisecond", d.Millisecond}};
}

// A weighted draw: r from 0 to the sum, both included; the first config whose running sum
// reaches r.
size_t DrawByWeight(const std::vector<FreeDailyOfferConfig>& pool, engine::Random& random) {
    int sum = 0;
    for (const auto& c : pool) sum += c.DropFactor;
    // The upper bound of Range is exclusive, hence the + 1. Weights 1 and 3 give r from 0 to 4: 0
    // or 1 picks the first config, 2 to 4 the second.
    int r = random.Range(0, sum + 1);
    int running = 0;
    for (size_t i = 0; i < pool.size(); ++i) {
        running += pool[i].DropFactor;
        if (running >= r) return i;
    }
    // With weights of 0 or more the loop has already returned, since the last running sum equals
    // the largest possible r. The pool must not be empty; GenerateNewOffers checks that before
    // each draw.
    return pool.size() - 1;
}

}  // namespace

// Unreadable records are dropped one by one and the others kept. The stored day must match
// `dayStart` to the second, so the caller has to pass the same start for the whole day, or the set
// is drawn anew and purchases are forgotten.
bool DailyDeals::Start(const DailyDealsSaveData& stored, int64_t dayStart,
                       const std::vector<Heroes>& ownedHeroes, engine::Random& random) {
    DateTimeData storedStart = ReadDate(stored.TimerStartTime);
    std::vector<FreeDailyOfferData> free;
    std::vector<DailyOfferData> offers;
    bool readable = stored.FreeOffers.is_array() && stored.Offers.is_array();
    if (readable) {
        for (const auto& o : stored.FreeOffers) {
            FreeDailyOfferData d;
            if (ReadFree(o, d)) free.push_back(d);
        }
        for (const auto& o : stored.Offers) {
            DailyOfferData d;
            if (ReadOffer(o, d)) offers.push_back(d);
        }
    }
    // One readable record in either list is enough to keep the stored set; with none, a new one is
    // drawn even on the same day.
    const bool empty = free.empty() && offers.empty();
    // The stored set is today's when it was made for the day that began at `dayStart`.
    if (!empty && storedStart.IsSet() && storedStart.ToUnix() == dayStart) {
        StartTime = dayStart;
        FreeOffers = std::move(free);
        Offers = std::move(offers);
        return false;
    }
    GenerateNewOffers(dayStart, ownedHeroes, random);
    return true;
}

void DailyDeals::GenerateNewOffers(int64_t dayStart, const std::vector<Heroes>& ownedHeroes,
                                   engine::Random& random) {
    StartTime = dayStart;
    FreeOffers.clear();
    Offers.clear();
    // A copy, since each drawn config is removed from it. No entry is drawn twice in a day, and a
    // pool smaller than NumberFreeOffers simply gives fewer free offers.
    std::vector<FreeDailyOfferConfig> pool = settings.FreeOffers;
    for (int i = 0; i < settings.NumberFreeOffers && !pool.empty(); ++i) {
        size_t at = DrawByWeight(pool, random);
        FreeOffers.push_back({DailyOfferState::Waiting, pool[at]});
        pool.erase(pool.begin() + std::ptrdiff_t(at));
    }
    // Shared by all three currencies, so an entry in the owned list gets at most one offer a day.
    // Silver is served first and gems last: with three heroes and two silver, two gold and one gem
    // offer wanted, the result is two silver, one gold and no gem, provided each currency has
    // configs.
    std::vector<Heroes> heroes = ownedHeroes;
    const struct {
        daily_deals::Currency currency;
        int count;
        int unitPrice;
    } kinds[] = {{daily_deals::Currency::Silver, settings.NumberSilverOffers, settings.CostOneCardInSilver},
                 {daily_deals::Currency::Gold, settings.NumberGoldOffers, settings.CostOneCardInGold},
                 {daily_deals::Currency::Gem, settings.NumberGemOffers, settings.CostOneCardInGems}};
    for (const auto& kind : kinds) {
        if (kind.count < 1) continue;
        std::vector<DailyOfferConfig> configs;
        for (const auto& c : settings.Offers)
            if (c.Currency == kind.currency) configs.push_back(c);
        for (int made = 0; made < kind.count && !configs.empty() && !heroes.empty(); ++made) {
            // Configs are not used up as heroes are, so one config can serve several offers.
            const DailyOfferConfig& config = configs[size_t(random.Range(0, int(configs.size())))];
            // The + 1 makes Max reachable: Min 5 and Max 10 give 5 to 10 cards. The price is this
            // quantity times the unit price, so 10 cards at 20 each cost 200. It is fixed in the
            // offer, and later changes to the settings do not touch it.
            int quantity = random.Range(config.RewardQuantity.Min, config.RewardQuantity.Max + 1);
            size_t h = size_t(random.Range(0, int(heroes.size())));
            Heroes hero = heroes[h];
            heroes.erase(heroes.begin() + std::ptrdiff_t(h));
            Offers.push_back(
                {quantity * kind.unitPrice, DailyOfferState::Waiting, kind.currency, quantity, hero, config});
        }
    }
    engine::log::Info("Daily deals: " + std::to_string(FreeOffers.size()) + " free and " +
                      std::to_string(Offers.size()) + " card offers for the day");
}

// Replaces both lists in `out` entirely. Enums are stored as plain numbers, so renumbering one
// would change the meaning of sets already saved.
void DailyDeals::Write(DailyDealsSaveData& out) const {
    out.TimerStartTime = DateJson(DateTimeData::FromUnix(StartTime));
    out.FreeOffers = ojson::array();
    for (const auto& f : FreeOffers)
        out.FreeOffers.push_back(ojson{{"State", int(f.State)},
                                       {"Config",
                                        {{"Reward", int(f.Config.Reward)},
                                         {"DropFactor", f.Config.DropFactor},
                                         {"Quantity", f.Config.Quantity}}}});
    out.Offers = ojson::array();
    for (const auto& o : Offers)
        out.Offers.push_back(
            ojson{{"Cost", o.Cost},
                  {"State", int(o.State)},
                  {"Currency", int(o.Currency)},
                  {"RewardQuantity", o.RewardQuantity},
                  {"Reward", int(o.Reward)},
                  {"Config",
                   {{"Currency", int(o.Config.Currency)},
                    {"RewardQuantity",
                     {{"Min", o.Config.RewardQuantity.Min}, {"Max", o.Config.RewardQuantity.Max}}}}}});
}

// A StartTime of 0 makes Ready() false. The settings stay as well.
void DailyDeals::Clear() {
    StartTime = 0;
    FreeOffers.clear();
    Offers.clear();
}

// All refusals come before the first change, so any result but Done leaves the balance and the
// offer as they were. A short balance also shows a popup leading to the matching shop section.
DealResult DailyDeals::BuyOffer(size_t index) {
    if (index >= Offers.size()) return DealResult::NoOffer;
    DailyOfferData& offer = Offers[index];
    if (offer.State == DailyOfferState::Purchased) return DealResult::AlreadyTaken;
    if (!resources) return DealResult::NoOffer;
    const CurrencyType type = BalanceOf(offer.Currency);
    const int64_t held = resources->Get(type);
    // With 500 held and a price of 200, the change passed on below is (500 - 200) - 500 = -200. A
    // negative balance gets past the check only at a price of 0: -30 held gives a change of +30.
    const int64_t balance = std::max<int64_t>(0, held);
    if (balance < offer.Cost) {
        switch (offer.Currency) {
            case daily_deals::Currency::Silver:
                ShowPopup(popups, "You're out of silver. You can by some silver in the Shop",
                          "Not enough silver!", PopupButton::SilverShop);
                break;
            case daily_deals::Currency::Gold:
                ShowPopup(popups, "You're out of gold. You can by some gold in the Shop", "Not enough gold!",
                          PopupButton::GoldShop);
                break;
            case daily_deals::Currency::Gem:
                ShowPopup(popups, "You're out of gems. You can by some Gems in the Shop", "Not enough gems!",
                          PopupButton::GemsShop);
                break;
        }
        return DealResult::NotEnough;
    }
    // The balance becomes what it holds (a negative one counts as nothing) less the price.
    resources->AddCurrency(type, (balance - offer.Cost) - held, kSourceId);
    // Set before the cards are handed out, so another call for this offer during the grant returns
    // AlreadyTaken.
    offer.State = DailyOfferState::Purchased;
    if (collection) {
        // Ownership is asked at the moment of purchase, not assumed from the draw: an owned hero
        // gets card parts, any other goes through GetDroppedCards as a new hero.
        if (collection->CheckHeroInCollection(offer.Reward))
            collection->AddCardParts(offer.Reward, offer.RewardQuantity);
        else
            resources->GetDroppedCards(offer.Reward, offer.RewardQuantity, CardType::newHero, kSourceId);
    }
    return DealResult::Done;
}

DealResult DailyDeals::TakeFreeOffer(size_t index) {
    if (index >= FreeOffers.size()) return DealResult::NoOffer;
    FreeDailyOfferData& offer = FreeOffers[index];
    if (offer.State != DailyOfferState::Waiting) return DealResult::AlreadyTaken;
    if (!resources) return DealResult::NoOffer;
    // Marked first, so nothing the grant starts can take it twice.
    offer.State = DailyOfferState::Purchased;
    switch (offer.Config.Reward) {
        case FreeDailyOfferRewardType::Silver:
            resources->AddCurrency(CurrencyType::currency_soft_buildings, offer.Config.Quantity, kSourceId);
            break;
        case FreeDailyOfferRewardType::Gold:
            resources->AddCurrency(CurrencyType::currency_soft_core, offer.Config.Quantity, kSourceId);
            break;
        case FreeDailyOfferRewardType::Gems:
            resources->AddCurrency(CurrencyType::currency_hard, offer.Config.Quantity, kSourceId);
            break;
        case FreeDailyOfferRewardType::LootBox:
            resources->GetLootbox(1);  // the common chest, whatever the quantity
            break;
    }
    // Counted after the grant, and only for offers really taken, since every refusal has returned
    // by now.
    if (statistics) statistics->IncrementParameter(InGameStat::free_daily_deals_n);
    return DealResult::Done;
}

// False for an empty list, so there is nothing to show a badge for until a set exists.
bool DailyDeals::HasWaitingFreeOffer() const {
    return std::any_of(FreeOffers.begin(), FreeOffers.end(),
                       [](const auto& f) { return f.State == DailyOfferState::Waiting; });
}

std::string DailyDeals::CountdownText(int64_t now) const {
    // The day lasts 86400 seconds from StartTime, and a time past its end counts as 0, shown as
    // "0m 0s". With 5000 seconds left the text is "1h 23m", with 303 left "5m 3s".
    int64_t remaining = std::max<int64_t>(0, StartTime + 86400 - now);
    int64_t hours = remaining / 3600, minutes = (remaining / 60) % 60, seconds = remaining % 60;
    if (hours <= 0) return std::to_string(minutes) + "m " + std::to_string(seconds) + "s";
    return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

std::string DailyDeals::FreeOfferTitle(FreeDailyOfferRewardType reward) {
    switch (reward) {
        case FreeDailyOfferRewardType::Silver:
            return "Silver";
        case FreeDailyOfferRewardType::Gold:
            return "Gold";
        case FreeDailyOfferRewardType::Gems:
            return "Gems";
        case FreeDailyOfferRewardType::LootBox:
            return "Lucky Box";
    }
    return "";
}

void NormalizeDealsData(DailyDealsSaveData& data) {
    // The date is rewritten only when that changes nothing but key order, so one with other fields
    // or kinds of value stays as it came.
    if (data.TimerStartTime.is_object() && data.TimerStartTime.size() == 7) {
        ojson canonical = DateJson(ReadDate(data.TimerStartTime));
        // Parsed into plain json, whose objects sort their keys, so the comparison ignores order;
        // ordered_json would treat a different order as a difference.
        if (nlohmann::json::parse(canonical.dump()) == nlohmann::json::parse(data.TimerStartTime.dump()))
            data.TimerStartTime = canonical;
    }
    // Works on a whole list at a time: results gather in `out` and replace the list only after the
    // last entry was read. One unreadable entry therefore leaves its readable neighbours untouched
    // too.
    auto normalize = [](ojson& list, auto read, auto write) {
        if (!list.is_array()) return;
        ojson out = ojson::array();
        for (const auto& entry : list) {
            auto record = read(entry);
            if (!record) return;  // something this version cannot read: keep the list as it came
            out.push_back(write(*record));
        }
        list = std::move(out);
    };
    normalize(
        data.FreeOffers,
        [](const ojson& o) {
            FreeDailyOfferData d;
            return ReadFree(o, d) ? std::optional(d) : std::nullopt;
        },
        [](const FreeDailyOfferData& d) {
            // Runs the single record through Write in a temporary DailyDeals, so the stored layout
            // is defined in one place. The date written along with it is ignored.
            DailyDeals one;
            one.FreeOffers = {d};
            DailyDealsSaveData w;
            one.Write(w);
            return w.FreeOffers[0];
        });
    normalize(
        data.Offers,
        [](const ojson& o) {
            DailyOfferData d;
            return ReadOffer(o, d) ? std::optional(d) : std::nullopt;
        },
        [](const DailyOfferData& d) {
            // Same route as for free offers: a field added to Write must also be read by
            // ReadOffer, or it is written back here with its default.
            DailyDeals one;
            one.Offers = {d};
            DailyDealsSaveData w;
            one.Write(w);
            return w.Offers[0];
        });
}

nlohmann::ordered_json DealsToJson(const DailyDealsSaveData& data) {
    return ojson{
        {"TimerStartTime", data.TimerStartTime}, {"FreeOffers", data.FreeOffers}, {"Offers", data.Offers}};
}

}  // namespace qb
