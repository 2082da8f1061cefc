#include "meta/core/save.h"

#include <type_traits>

namespace qb {

using ojson = nlohmann::ordered_json;

namespace {

ojson Coords(const GridCoords& c) {
    return ojson{{"x", c.x}, {"y", c.y}};
}

template <typename T, typename Fn>
ojson List(const std::vector<T>& items, Fn write) {
    ojson a = ojson::array();
    for (const auto& item : items) a.push_back(write(item));
    return a;
}

// Lenient reading: what is absent keeps its initial value; what has the wrong kind keeps it too
// and is reported, so the caller knows the original text holds something the record lost.
class Reader {
public:
    explicit Reader(std::vector<std::string>* faults) : faults_(faults) {}

    void Fault(const std::string& path, const std::string& what) {
        if (faults_) faults_->push_back(path + ": " + what);
    }

    template <typename T>
    void Read(const nlohmann::json& j, const char* key, T& out, const std::string& prefix = {}) {
        auto it = j.find(key);
        if (it == j.end()) return;
        Value(*it, out, prefix + key);
    }

    void Value(const nlohmann::json& v, bool& out, const std::string& path) {
        if (v.is_boolean())
            out = v.get<bool>();
        else
            Fault(path, "expected true or false");
    }
    void Value(const nlohmann::json& v, std::string& out, const std::string& path) {
        if (v.is_string())
            out = v.get<std::string>();
        else
            Fault(path, "expected a text");
    }
    void Value(const nlohmann::json& v, float& out, const std::string& path) {
        if (v.is_number())
            out = v.get<float>();
        else
            Fault(path, "expected a number");
    }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void Value(const nlohmann::json& v, T& out,
                                                                           const std::string& path) {
        if (v.is_number_integer())
            out = v.get<T>();
        else
            Fault(path, "expected a whole number");
    }
    template <typename E>
    requires std::is_enum_v<E>
    void Value(const nlohmann::json& v, E& out, const std::string& path) {
        if (v.is_number_integer())
            out = static_cast<E>(v.get<int>());
        else
            Fault(path, "expected a whole number");
    }
    template <typename T>
    void Value(const nlohmann::json& v, std::vector<T>& out, const std::string& path) {
        if (v.is_null()) return;  // an absent list
        if (!v.is_array()) {
            Fault(path, "expected a list");
            return;
        }
        std::vector<T> items;
        for (size_t i = 0; i < v.size(); ++i) {
            T item{};
            size_t before = faults_ ? faults_->size() : 0;
            Value(v[i], item, path + "[" + std::to_string(i) + "]");
            if (!faults_ || faults_->size() == before) items.push_back(std::move(item));
        }
        out = std::move(items);
    }
    bool Object(const nlohmann::json& v, const std::string& path) {
        if (v.is_object()) return true;
        if (!v.is_null()) Fault(path, "expected an object");
        return false;
    }
    void Value(const nlohmann::json& v, GridCoords& out, const std::string& path) {
        if (!Object(v, path)) return;
        Read(v, "x", out.x, path + ".");
        Read(v, "y", out.y, path + ".");
    }
    void Value(const nlohmann::json& v, BuildingSaveData& out, const std::string& path) {
        if (!Object(v, path)) return;
        std::string p = path + ".";
        Read(v, "type", out.type, p);
        Read(v, "faction", out.faction, p);
        Read(v, "minCoords", out.minCoords, p);
        Read(v, "maxCoords", out.maxCoords, p);
        Read(v, "level", out.level, p);
        Read(v, "remainingSeconds", out.remainingSeconds, p);
    }
    void Value(const nlohmann::json& v, ParametersValue& out, const std::string& path) {
        if (!Object(v, path)) return;
        Read(v, "type", out.type, path + ".");
        Read(v, "value", out.value, path + ".");
    }
    void Value(const nlohmann::json& v, HeroesCollectionData& out, const std::string& path) {
        if (!Object(v, path)) return;
        std::string p = path + ".";
        Read(v, "hero", out.hero, p);
        Read(v, "level", out.level, p);
        Read(v, "cardsAmount", out.cardsAmount, p);
        Read(v, "inDeck", out.inDeck, p);
        Read(v, "slotNumberInDeck", out.slotNumberInDeck, p);
        Read(v, "newFlag", out.newFlag, p);
        Read(v, "isFound", out.isFound, p);
    }
    void Value(const nlohmann::json& v, SettingsData& out, const std::string& path) {
        if (!Object(v, path)) return;
        Read(v, "soundSliderValue", out.soundSliderValue, path + ".");
        Read(v, "musicSliderValue", out.musicSliderValue, path + ".");
    }
    void Value(const nlohmann::json& v, BuildingForClaim& out, const std::string& path) {
        if (!Object(v, path)) return;
        Read(v, "_faction", out._faction, path + ".");
        Read(v, "_remainingSeconds", out._remainingSeconds, path + ".");
    }
    void Value(const nlohmann::json& v, DailyParamSavedData& out, const std::string& path) {
        if (!Object(v, path)) return;
        Read(v, "id", out.id, path + ".");
        Read(v, "value", out.value, path + ".");
    }
    void Value(const nlohmann::json& v, DailyDealsSaveData& out, const std::string& path) {
        if (!Object(v, path)) return;
        std::string p = path + ".";
        Read(v, "TimerStartTime", out.TimerStartTime, p);
        for (auto [key, list] :
             {std::pair{"FreeOffers", &out.FreeOffers}, std::pair{"Offers", &out.Offers}}) {
            auto it = v.find(key);
            if (it == v.end() || it->is_null()) continue;
            if (it->is_array())
                *list = ojson::parse(it->dump());
            else
                Fault(p + key, "expected a list");
        }
    }

private:
    std::vector<std::string>* faults_;
};

}  // namespace

ojson SaveToJson(const Save& s) {
    ojson j;
    j["isNewby"] = s.isNewby;
    j["isTutorialCompleted"] = s.isTutorialCompleted;
    j["currentStepId"] = int(s.currentStepId);
    j["fightCount"] = s.fightCount;
    j["loseStreak"] = s.loseStreak;
    j["appRated"] = s.appRated;
    j["rateUsShowedStamp"] = s.rateUsShowedStamp;
    j["lastGameIsWin"] = s.lastGameIsWin;
    j["Name"] = s.Name;
    j["timestamp"] = s.timestamp;
    j["rating"] = s.rating;
    j["currency_hard"] = s.currency_hard;
    j["currency_soft_core"] = s.currency_soft_core;
    j["currency_soft_buildings"] = s.currency_soft_buildings;
    j["seasonPoints"] = s.seasonPoints;
    j["currentSeasonPointsBank"] = s.currentSeasonPointsBank;
    j["remainingSecondsPointsBank"] = s.remainingSecondsPointsBank;
    j["citadelLevel"] = s.citadelLevel;
    j["lastClaimedRating"] = s.lastClaimedRating;
    j["lastLoginDayDateTimestamp"] = s.lastLoginDayDateTimestamp;
    j["seasonLevel"] = s.seasonLevel;
    j["lastClaimedLevel"] = s.lastClaimedLevel;
    j["claimedDayNumber"] = s.claimedDayNumber;
    j["daysLogin"] = s.daysLogin;
    j["buildingsData"] = List(s.buildingsData, [](const BuildingSaveData& b) {
        return ojson{{"type", int(b.type)},
                     {"faction", int(b.faction)},
                     {"minCoords", Coords(b.minCoords)},
                     {"maxCoords", Coords(b.maxCoords)},
                     {"level", b.level},
                     {"remainingSeconds", b.remainingSeconds}};
    });
    j["paramsValues"] = List(s.paramsValues, [](const ParametersValue& p) {
        return ojson{{"type", int(p.type)}, {"value", p.value}};
    });
    j["heroesCollection"] = List(s.heroesCollection, [](const HeroesCollectionData& h) {
        return ojson{{"hero", int(h.hero)},
                     {"level", h.level},
                     {"cardsAmount", h.cardsAmount},
                     {"inDeck", h.inDeck},
                     {"slotNumberInDeck", h.slotNumberInDeck},
                     {"newFlag", h.newFlag},
                     {"isFound", h.isFound}};
    });
    j["settingsData"] = ojson{{"soundSliderValue", s.settingsData.soundSliderValue},
                              {"musicSliderValue", s.settingsData.musicSliderValue}};
    j["buildingForClaimData"] = ojson{{"_faction", int(s.buildingForClaimData._faction)},
                                      {"_remainingSeconds", s.buildingForClaimData._remainingSeconds}};
    j["DailyDealsData"] = ojson{
        {"TimerStartTime", s.DailyDealsData.TimerStartTime},
        {"FreeOffers", s.DailyDealsData.FreeOffers.is_array() ? s.DailyDealsData.FreeOffers : ojson::array()},
        {"Offers", s.DailyDealsData.Offers.is_array() ? s.DailyDealsData.Offers : ojson::array()}};
    j["claimedButtonsRewards"] = List(s.claimedButtonsRewards, [](ButtonWithRewardType t) { return int(t); });
    j["dailyParams"] = List(s.dailyParams, [](const DailyParamSavedData& d) {
        return ojson{{"id", int(d.id)}, {"value", d.value}};
    });
    j["claimedDailyTaskRewardIds"] = List(s.claimedDailyTaskRewardIds, [](int id) { return id; });
    j["predifinedFightIndex"] = s.predifinedFightIndex;
    j["boughtedOffersId"] = List(s.boughtedOffersId, [](int id) { return id; });
    return j;
}

Save SaveFromJson(const nlohmann::json& j, std::vector<std::string>* faults) {
    Save s;
    Reader r(faults);
    if (!j.is_object()) {
        r.Fault("(record)", "expected an object");
        return s;
    }
    r.Read(j, "isNewby", s.isNewby);
    r.Read(j, "isTutorialCompleted", s.isTutorialCompleted);
    r.Read(j, "currentStepId", s.currentStepId);
    r.Read(j, "fightCount", s.fightCount);
    r.Read(j, "loseStreak", s.loseStreak);
    r.Read(j, "appRated", s.appRated);
    r.Read(j, "rateUsShowedStamp", s.rateUsShowedStamp);
    r.Read(j, "lastGameIsWin", s.lastGameIsWin);
    r.Read(j, "Name", s.Name);
    r.Read(j, "timestamp", s.timestamp);
    r.Read(j, "rating", s.rating);
    r.Read(j, "currency_hard", s.currency_hard);
    r.Read(j, "currency_soft_core", s.currency_soft_core);
    r.Read(j, "currency_soft_buildings", s.currency_soft_buildings);
    r.Read(j, "seasonPoints", s.seasonPoints);
    r.Read(j, "currentSeasonPointsBank", s.currentSeasonPointsBank);
    r.Read(j, "remainingSecondsPointsBank", s.remainingSecondsPointsBank);
    r.Read(j, "citadelLevel", s.citadelLevel);
    r.Read(j, "lastClaimedRating", s.lastClaimedRating);
    r.Read(j, "lastLoginDayDateTimestamp", s.lastLoginDayDateTimestamp);
    r.Read(j, "seasonLevel", s.seasonLevel);
    r.Read(j, "lastClaimedLevel", s.lastClaimedLevel);
    r.Read(j, "claimedDayNumber", s.claimedDayNumber);
    r.Read(j, "daysLogin", s.daysLogin);
    r.Read(j, "buildingsData", s.buildingsData);
    r.Read(j, "paramsValues", s.paramsValues);
    r.Read(j, "heroesCollection", s.heroesCollection);
    r.Read(j, "settingsData", s.settingsData);
    r.Read(j, "buildingForClaimData", s.buildingForClaimData);
    r.Read(j, "DailyDealsData", s.DailyDealsData);
    r.Read(j, "claimedButtonsRewards", s.claimedButtonsRewards);
    r.Read(j, "dailyParams", s.dailyParams);
    r.Read(j, "claimedDailyTaskRewardIds", s.claimedDailyTaskRewardIds);
    r.Read(j, "predifinedFightIndex", s.predifinedFightIndex);
    r.Read(j, "boughtedOffersId", s.boughtedOffersId);
    return s;
}

void to_json(nlohmann::json& j, const Save& save) {
    j = nlohmann::json::parse(SaveToJson(save).dump());
}

void from_json(const nlohmann::json& j, Save& save) {
    save = SaveFromJson(j);
}

}  // namespace qb
