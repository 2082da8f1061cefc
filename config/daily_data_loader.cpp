// Readers of the days' records, through the validating JSON reader.
#include "config/daily_options.h"
#include "config/json_reader.h"
#include "engine/assets.h"

namespace qb {

namespace {

constexpr double kMaxAmount = 1e7;

// A reward given as (kind, id, amount): the id must name something of that kind.
void CheckReward(ObjectReader& r, ResourceType type, int id, const char* idKey) {
    // A missing id has been reported by Required; going on would judge the default value and add a
    // second fault.
    if (!r.Has(idKey)) return;
    switch (type) {
        case ResourceType::currency:
            // The range is tested before the cast. A number inside it can still fail, because not
            // every CurrencyType has a balance.
            if (id < 0 || id >= EnumNames<CurrencyType>::count || !IsBalance(CurrencyType(id)))
                r.Member(idKey).Error(
                    "a currency reward takes 0 (gems), 1 (gold), 2 (silver) or 5 (season points)");
            break;
        case ResourceType::cards:
            if (id < 0 || id >= kHeroKindCount)
                r.Member(idKey).Error("a card reward takes a hero kind, 0 to " +
                                      std::to_string(kHeroKindCount - 1));
            break;
        case ResourceType::lootbox:
            // The chest table is not at hand here, so only the lower bound is tested, not whether
            // such a chest exists.
            if (id < 1) r.Member(idKey).Error("a chest reward takes a chest id, 1 or more");
            break;
    }
}

}  // namespace

// Not static, unlike the other readers here, so code outside this file can link to it. Levels
// count from 1, while seasonPoints may be 0.
bool ReadValue(const JsonNode& node, SeasonRoadItem& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("level", out.level, AtLeast(1));
    ok = r.Required("resourceType", out.resourceType) && ok;
    // Read without limits because the valid range depends on resourceType; CheckReward applies it
    // once both are known. Its faults go to the error list and leave `ok` as it is.
    ok = r.Required("type", out.type) && ok;
    ok = r.Required("amount", out.amount, Between(1, kMaxAmount)) && ok;
    ok = r.Required("seasonPoints", out.seasonPoints, Between(0, kMaxAmount)) && ok;
    CheckReward(r, out.resourceType, out.type, "type");
    return ok;
}

// As in the other readers, the read comes before `&& ok`, so one bad field does not hide the
// faults of those after it. The goal `count` and the reward are at least 1, so a task can neither
// start out finished nor give nothing.
static bool ReadValue(const JsonNode& node, DailyTask& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    r.Optional("mainTask", out.mainTask);
    bool ok = r.Required("uid", out.uid);
    ok = r.Required("taskText", out.taskText) && ok;
    ok = r.Required("stat", out.stat) && ok;
    ok = r.Required("count", out.count, Between(1, kMaxAmount)) && ok;
    ok = r.Required("resourceType", out.resourceType) && ok;
    ok = r.Required("id", out.id) && ok;
    ok = r.Required("amount", out.amount, Between(1, kMaxAmount)) && ok;
    r.Optional("taskSprite", out.taskSprite);
    CheckReward(r, out.resourceType, out.id, "id");
    return ok;
}

static bool ReadValue(const JsonNode& node, DailyLoginBonusReward& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("resourceType", out.resourceType);
    ok = r.Required("id", out.id) && ok;
    ok = r.Required("amount", out.amount, Between(1, kMaxAmount)) && ok;
    CheckReward(r, out.resourceType, out.id, "id");
    return ok;
}

static bool ReadValue(const JsonNode& node, FreeDailyOfferConfig& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("Reward", out.Reward);
    ok = r.Required("DropFactor", out.DropFactor, Between(0, kMaxAmount)) && ok;
    // A chest ignores its quantity: the free chest is always the common one.
    r.Optional("Quantity", out.Quantity, Between(0, kMaxAmount));
    // Quantity may be left out for a chest, so the rule for currencies is applied here: a currency
    // offer with Quantity 0 is a fault, a LootBox with 0 is not. `Has` avoids judging the default
    // when Reward is missing.
    if (out.Reward != FreeDailyOfferRewardType::LootBox && out.Quantity < 1 && r.Has("Reward"))
        r.Member("Reward").Error("a currency offer needs a Quantity of 1 or more");
    return ok;
}

static bool ReadValue(const JsonNode& node, MinMaxValue& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("Min", out.Min, Between(1, kMaxAmount));
    ok = r.Required("Max", out.Max, Between(1, kMaxAmount)) && ok;
    // Tested only when both ends were read, so a missing Max is not also reported as too small.
    // Min 5 with Max 5 passes and leaves a single possible value.
    if (ok && out.Max < out.Min) r.Member("Max").Error("must be at least Min");
    return ok;
}

static bool ReadValue(const JsonNode& node, DailyOfferConfig& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("Currency", out.Currency);
    return r.Required("RewardQuantity", out.RewardQuantity) && ok;
}

// Keep in step with the paths read in LoadDailyData: a file that is read but not listed would be
// reported by RunCheckData as read by nothing.
std::vector<std::string> DailyDataFiles() {
    return {kDailyTasksOptionsPath, kDailyLoginBonusOptionsPath, kDailyDealsSettingsPath};
}

std::optional<DailyData> LoadDailyData(const engine::AssetProvider& assets, DataErrors& errors) {
    // `errors` may already hold faults from other loaders, so success is judged by growth. With 3
    // faults on entry, 3 at the end still returns the data, while 4 returns nullopt.
    const size_t before = errors.size();
    DailyData d;
    LoadObjectFile(assets, kDailyTasksOptionsPath, errors, [&](ObjectReader& r) {
        if (!r.Required("dailyTasks", d.tasks.dailyTasks)) return;
        // The claimed list stores uids: two tasks with one uid would be claimed together.
        for (size_t i = 0; i < d.tasks.dailyTasks.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (d.tasks.dailyTasks[i].uid == d.tasks.dailyTasks[j].uid)
                    r.Member("dailyTasks")
                        .Element(i)
                        .Member("uid")
                        .Error("uid " + std::to_string(d.tasks.dailyTasks[i].uid) + " is used twice");
    });
    LoadObjectFile(assets, kDailyLoginBonusOptionsPath, errors, [&](ObjectReader& r) {
        // The track has a fixed length, so both a shorter and a longer list are faults. When the
        // list itself fails to read, its size is not judged.
        if (r.Required("rewards", d.login.rewards) && d.login.rewards.size() != size_t(kLoginTrackDays))
            r.Member("rewards").Error("expected " + std::to_string(kLoginTrackDays) + " rewards, got " +
                                      std::to_string(d.login.rewards.size()));
    });
    LoadObjectFile(assets, kDailyDealsSettingsPath, errors, [&](ObjectReader& r) {
        auto& s = d.deals;
        // One limit for the four offer counts. 0 is allowed and means no offers of that kind.
        const Limits counts = Between(0, 20);
        r.Required("NumberFreeOffers", s.NumberFreeOffers, counts);
        r.Required("NumberSilverOffers", s.NumberSilverOffers, counts);
        r.Required("NumberGoldOffers", s.NumberGoldOffers, counts);
        r.Required("NumberGemOffers", s.NumberGemOffers, counts);
        r.Required("CostOneCardInSilver", s.CostOneCardInSilver, Between(0, kMaxAmount));
        r.Required("CostOneCardInGold", s.CostOneCardInGold, Between(0, kMaxAmount));
        r.Required("CostOneCardInGems", s.CostOneCardInGems, Between(0, kMaxAmount));
        r.Required("FreeOffers", s.FreeOffers);
        r.Required("Offers", s.Offers);
    });
    // The three files have been tried by now, so the caller gets their faults together. Data with
    // a fault is withheld as a whole, even when the other files were good.
    if (errors.size() != before) return std::nullopt;
    return d;
}

}  // namespace qb
