// The daily deals: each day of the server clock a few free rewards (taken once) and a few offers
// of cards of owned heroes for silver, gold or gems (bought once), drawn from the settings. The
// day's set is kept in the profile (`DailyDealsData`), comes back after a restart the same day,
// and is replaced when the day ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/daily_options.h"
#include "engine/random.h"

namespace qb {

struct DailyDealsSaveData;

enum class DailyOfferState { Waiting = 0, Purchased = 1 };

struct DateTimeData {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    bool IsSet() const { return Year != 0 && Month != 0 && Day != 0; }
    static DateTimeData FromUnix(int64_t t);
    int64_t ToUnix() const;
};

struct FreeDailyOfferData {
    DailyOfferState State = DailyOfferState::Waiting;
    FreeDailyOfferConfig Config;
};

struct DailyOfferData {
    int Cost = 0;
    DailyOfferState State = DailyOfferState::Waiting;
    daily_deals::Currency Currency = daily_deals::Currency::Silver;
    int RewardQuantity = 0;
    Heroes Reward = Heroes::Tank;
    DailyOfferConfig Config;
};

// The balance a deal's price is paid from.
CurrencyType BalanceOf(daily_deals::Currency currency);

enum class DealResult { Done, AlreadyTaken, NotEnough, NoOffer };

class HeroCollectionManager;
class InGameStatistics;
class PopupSystem;
class ResourcesManager;

class DailyDeals {
public:
    static constexpr const char* kSourceId = "daily_deals";
    static constexpr const char* kNotificationMessage = "FREE";

    // Wiring (the session sets these): the balances deals are paid from and granted to, the
    // collection card offers add to, the free offers' count and the not-enough messages.
    ResourcesManager* resources = nullptr;
    HeroCollectionManager* collection = nullptr;
    InGameStatistics* statistics = nullptr;
    PopupSystem* popups = nullptr;

    DailyDealsSettings settings;
    int64_t StartTime = 0;  // the deals day's start (server seconds); 0 until made
    std::vector<FreeDailyOfferData> FreeOffers;
    std::vector<DailyOfferData> Offers;

    bool Ready() const { return StartTime != 0; }
    // No set yet (a profile's load), the wiring kept.
    void Clear();
    // The day's set: the stored one when it belongs to the day starting at `dayStart`, else a
    // new one drawn for the owned heroes. True when a new set was made.
    bool Start(const DailyDealsSaveData& stored, int64_t dayStart, const std::vector<Heroes>& ownedHeroes,
               engine::Random& random);
    void GenerateNewOffers(int64_t dayStart, const std::vector<Heroes>& ownedHeroes, engine::Random& random);
    void Write(DailyDealsSaveData& out) const;

    // A tap on a card offer's buy button / a free offer's take button.
    DealResult BuyOffer(size_t index);
    DealResult TakeFreeOffer(size_t index);
    // The "FREE" badge: a free offer waits.
    bool HasWaitingFreeOffer() const;
    // "23h 59m", or "5m 3s" in the last hour.
    std::string CountdownText(int64_t now) const;

    static std::string FreeOfferTitle(FreeDailyOfferRewardType reward);
};

// The stored form, as the profile keeps it (keys are the field names).
nlohmann::ordered_json DealsToJson(const DailyDealsSaveData& data);
// Puts the records of a stored set that was read back into the order the deals write their keys
// in, so a set reads back exactly as it was written; a record it cannot read is left as it is.
void NormalizeDealsData(DailyDealsSaveData& data);

}  // namespace qb
