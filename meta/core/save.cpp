/*
 * Turns the profile record into JSON and back. SaveToJson writes the fields one by one, while
 * SaveFromJson starts from a fresh Save and lets Reader overwrite what the JSON can supply.
 * Reader's Value overloads call each other down through lists and nested records, and they share
 * one fault count, which tells an outer call whether anything inside it went wrong. After the
 * reads come the repairs that need the whole record: floors, one entry per hero, and the
 * new-profile flag. The two directions share no table of keys, so a field must be added to both by
 * hand.
 */
#include "meta/core/save.h"

#include "meta/daily/daily_deals.h"
#include "meta/resources/resources.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>

namespace qb {

using ojson = nlohmann::ordered_json;

namespace {

ojson Coords(const GridCoords& c) {
    return ojson{{"x", c.x}, {"y", c.y}};
}

// Starts from an explicit array, so an empty vector is written as [] and not as null.
template <typename T, typename Fn>
ojson List(const std::vector<T>& items, Fn write) {
    ojson a = ojson::array();
    for (const auto& item : items) a.push_back(write(item));
    return a;
}

// How many members each stored enum has; a stored number outside is a value the game does not
// know.
template <typename E>
constexpr int EnumCount();
// Valid numbers run from 0 to the count minus 1. The general template has no body, so each enum
// that Reader takes needs its own specialization.
template <>
constexpr int EnumCount<Heroes>() {
    return kHeroKindCount;
}
// A literal, not tied to the enum: if Faction grows and this stays 7, a stored 7 is still refused
// as unknown and the new faction is lost on reading. The same holds for the other literal counts
// below.
template <>
constexpr int EnumCount<Faction>() {
    return 7;
}
template <>
constexpr int EnumCount<Params>() {
    return 8;
}
template <>
constexpr int EnumCount<BuildingType>() {
    return 8;
}
template <>
constexpr int EnumCount<ButtonWithRewardType>() {
    return 2;
}
template <>
constexpr int EnumCount<InGameStat>() {
    return kInGameStatCount;
}
// Counted up to getRewardOnRoad, so a step numbered after it would read as unknown until this
// names the new last step.
template <>
constexpr int EnumCount<StepId>() {
    return int(StepId::getRewardOnRoad) + 1;
}

// Lenient reading: what is absent keeps its initial value; what has the wrong kind keeps it too
// and is reported, so the caller knows the original text holds something the record lost.
class Reader {
public:
    explicit Reader(std::vector<std::string>* faults) : faults_(faults) {}

    // The count rises even when there is no list to write to, because Read and the list reader
    // judge success by the count and not by the list.
    void Fault(const std::string& path, const std::string& what) {
        ++count_;
        if (faults_) faults_->push_back(path + ": " + what);
    }
    size_t count() const { return count_; }

    // True only when the key is present and its value, nested parts included, raised no fault.
    // False therefore covers both absent and faulty; callers that must tell them apart look at the
    // JSON again. The prefix builds the path shown in a fault, such as
    // "buildingsData[2].minCoords.x".
    template <typename T>
    bool Read(const nlohmann::json& j, const char* key, T& out, const std::string& prefix = {}) {
        auto it = j.find(key);
        if (it == j.end()) return false;
        size_t before = count_;
        Value(*it, out, prefix + key);
        return count_ == before;
    }

    // Numbers are not taken as flags: a stored 1 is a fault and leaves the initial value. A null
    // is a fault here too, unlike for lists and objects, where it counts as absent.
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
    // Whole numbers are accepted as well, so a slider stored as 1 reads as 1.0.
    void Value(const nlohmann::json& v, float& out, const std::string& path) {
        if (!v.is_number()) {
            Fault(path, "expected a number");
            return;
        }
        // The range is checked while the value is still a double, because converting one beyond
        // float's range is undefined. A stored 1e39 becomes the largest float and is reported.
        double d = v.get<double>();
        double limit = std::numeric_limits<float>::max();
        if (d > limit || d < -limit) {
            out = float(std::clamp(d, -limit, limit));
            Fault(path, "out of range, clamped to " + std::to_string(out));
            return;
        }
        out = float(d);
    }
    // Serves the int and int64_t fields. Bool is excluded although the language counts it as
    // integral; it has its own overload above.
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void Value(const nlohmann::json& v, T& out,
                                                                           const std::string& path) {
        // The test is on how the number was written: 5.0 is a real number to the parser and is
        // refused, although its value is whole. Only Balance accepts that form.
        if (!v.is_number_integer()) {
            Fault(path, "expected a whole number");
            return;
        }
        constexpr auto lo = std::numeric_limits<T>::min();
        constexpr auto hi = std::numeric_limits<T>::max();
        // The parser holds non-negative integers as unsigned, so each form is compared in its own
        // signedness. Reading a huge unsigned value as int64_t first could turn it negative and
        // miss the upper bound. For an int field, 3000000000 is above 2147483647 and is clamped to
        // it.
        bool above =
            v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(hi) : v.get<int64_t>() > int64_t(hi);
        if (above) {
            // Set before the fault is raised, since the message quotes the clamped value.
            out = hi;
            Fault(path, "out of range, clamped to " + std::to_string(out));
        } else if (!v.is_number_unsigned() && v.get<int64_t>() < int64_t(lo)) {
            out = lo;
            Fault(path, "out of range, clamped to " + std::to_string(out));
        } else {
            out = v.is_number_unsigned() ? T(v.get<uint64_t>()) : T(v.get<int64_t>());
        }
    }
    // A balance: a whole number, or a real one as older profiles wrote every balance.
    void Balance(const nlohmann::json& j, const char* key, int64_t& out) {
        auto it = j.find(key);
        if (it == j.end()) return;
        const nlohmann::json& v = *it;
        // Whole numbers take the ordinary integer path, including its clamping to the int64_t
        // range.
        if (v.is_number_integer()) {
            Value(v, out, key);
            return;
        }
        if (!v.is_number_float()) {
            Fault(key, "expected a number");
            return;
        }
        const double d = v.get<double>();
        // Stored first because both messages below quote the result, and the second test compares
        // it with the original.
        out = CurrencyFloor(d);
        // The bounds are 2^63 and -2^63. The largest int64_t has no exact double, so the upper
        // test is >=, while the lowest one has, so the lower test is a plain <. The comparison
        // back to double then shows whether a fraction was lost: 12.0 passes silently, 12.5 is
        // reported.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            Fault(key, "out of range, clamped to " + std::to_string(out));
        else if (double(out) != d)
            Fault(key, "a fraction of a unit, rounded down to " + std::to_string(out));
    }
    template <typename E>
    requires std::is_enum_v<E>
    void Value(const nlohmann::json& v, E& out, const std::string& path) {
        if (!v.is_number_integer()) {
            Fault(path, "expected a whole number");
            return;
        }
        // Checked at full width before the cast to int, so a number such as 4294967296 cannot wrap
        // round to a valid 0. With seven factions, 6 is known, while 7 is reported and leaves the
        // field as it was.
        bool known = !v.is_number_unsigned() ? v.get<int64_t>() >= 0 && v.get<int64_t>() < EnumCount<E>()
                                             : v.get<uint64_t>() < uint64_t(EnumCount<E>());
        if (known)
            out = static_cast<E>(v.get<int>());
        else
            Fault(path, "unknown value " + v.dump());
    }
    // A list keeps the entries it can read; an entry with a fault is dropped, except where Keep
    // says the entry is still worth more than its fault.
    template <typename T>
    void Value(const nlohmann::json& v, std::vector<T>& out, const std::string& path) {
        if (v.is_null()) return;  // an absent list
        if (!v.is_array()) {
            Fault(path, "expected a list");
            return;
        }
        // Built apart and moved into place at the end, so a value that is no list leaves the field
        // alone, while an array replaces it even if every entry was dropped.
        std::vector<T> items;
        for (size_t i = 0; i < v.size(); ++i) {
            T item{};
            // Remembering the count here lets the loop judge this entry alone, whatever faults
            // earlier entries raised.
            size_t before = count_;
            std::string at = path + "[" + std::to_string(i) + "]";
            Value(v[i], item, at);
            // Overload resolution picks the rule: hero entries go to the non-template Keep, other
            // types to the template.
            if (Keep(v[i], item, count_ == before, at)) {
                items.push_back(std::move(item));
            } else if (faults_) {
                faults_->back() += " (entry dropped)";
            }
        }
        out = std::move(items);
    }
    // The general rule drops an entry for a single fault, even one that was repaired by clamping.
    // A building with an unknown faction does not come back as a White one, and an id that was
    // clamped does not stand in for a different id.
    template <typename T>
    bool Keep(const nlohmann::json&, const T&, bool clean, const std::string&) {
        return clean;
    }
    // A hero stays in the collection as long as we know which hero it is.
    bool Keep(const nlohmann::json& v, const HeroesCollectionData&, bool, const std::string& path) {
        // Looks at the raw JSON and not at the item, because an unreadable hero leaves the item at
        // its initial Tank, which looks like a valid hero.
        if (!v.is_object()) return false;
        auto it = v.find("hero");
        if (it == v.end()) {
            // Reported here because Read treats an absent key as no fault, so nothing has been
            // noted for it yet.
            Fault(path + ".hero", "missing");
            return false;
        }
        // No fault is raised for a wrong kind or an unknown number: the enum reader has already
        // listed it.
        if (!it->is_number_integer()) return false;
        return it->is_number_unsigned() ? it->get<uint64_t>() < uint64_t(kHeroKindCount)
                                        : it->get<int64_t>() >= 0 && it->get<int64_t>() < kHeroKindCount;
    }
    // False means that the caller leaves its record at the initial values. A null gives false
    // without a fault, as an absent record does; any other kind is reported.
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
        // Kept to tell a level that was really stored from one that was missing or mistyped, which
        // decides below whether raising it to 1 is reported.
        bool levelRead = Read(v, "level", out.level, p);
        Read(v, "cardsAmount", out.cardsAmount, p);
        Read(v, "inDeck", out.inDeck, p);
        Read(v, "slotNumberInDeck", out.slotNumberInDeck, p);
        Read(v, "newFlag", out.newFlag, p);
        Read(v, "isFound", out.isFound, p);
        // A negative count or level is repaired and reported, and the entry still stays, since the
        // hero rule in Keep ignores faults in the other fields.
        if (out.cardsAmount < 0) {
            Fault(p + "cardsAmount", "negative, set to 0");
            out.cardsAmount = 0;
        }
        if (out.level < 0) {
            Fault(p + "level", "negative, set to 0");
            out.level = 0;
        }
        // Runs after the negative check and needs isFound already read. A found hero stored at
        // level -3 goes to 0, then to 1, with two faults; one with the level mistyped goes to 1
        // with only the reader's fault; one with no level at all goes to 1 with none.
        if (out.isFound && out.level < 1) {
            // A found hero is at least level 1; a level that could not be read starts there.
            if (levelRead) Fault(p + "level", "a found hero is at least level 1, set to 1");
            out.level = 1;
        }
    }
    void Value(const nlohmann::json& v, SettingsData& out, const std::string& path) {
        if (!Object(v, path)) return;
        Read(v, "soundSliderValue", out.soundSliderValue, path + ".");
        Read(v, "musicSliderValue", out.musicSliderValue, path + ".");
        // The pairs hold pointers, so the clamp writes into the record itself. A stored 1.4
        // becomes 1 and is reported under its own key; a slider that was absent or mistyped still
        // has 0.5 and passes.
        for (auto [key, slider] : {std::pair{"soundSliderValue", &out.soundSliderValue},
                                   std::pair{"musicSliderValue", &out.musicSliderValue}}) {
            if (*slider >= 0 && *slider <= 1) continue;
            *slider = std::clamp(*slider, 0.0f, 1.0f);
            Fault(path + "." + key, "outside 0..1, clamped to " + std::to_string(*slider));
        }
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
        // Taken over whatever its kind, with no fault. The trip through text carries the value
        // from json to ordered_json; the source has already sorted its keys by name, so the copy
        // has them in that order.
        if (auto it = v.find("TimerStartTime"); it != v.end() && !it->is_null())
            out.TimerStartTime = ojson::parse(it->dump());
        // Only the outer list is checked here; the offers inside are copied whole, without a look
        // at their fields.
        for (auto [key, list] :
             {std::pair{"FreeOffers", &out.FreeOffers}, std::pair{"Offers", &out.Offers}}) {
            auto it = v.find(key);
            if (it == v.end() || it->is_null()) continue;
            if (it->is_array())
                *list = ojson::parse(it->dump());
            else
                Fault(p + key, "expected a list");
        }
        // Comes last, so that it works on the start time and both lists together.
        NormalizeDealsData(out);
    }

    // Counts, balances and levels below what the game can reach are raised to their floor.
    template <typename T>
    void AtLeast(T& value, T floor, const char* key) {
        // Value and floor must have exactly the same type for the template to match, which is why
        // callers write int64_t{0} and 1.0f.
        if (value >= floor) return;
        Fault(key, "below " + std::to_string(floor) + ", set to " + std::to_string(floor));
        value = floor;
    }

private:
    // Not owned and may be null; the list must outlive the reader.
    std::vector<std::string>* faults_;
    size_t count_ = 0;
};

}  // namespace

// An ordered_json keeps keys in the order they are inserted, so the order of these statements is
// the order of the stored text. Moving a line changes that text even when no value changed.
ojson SaveToJson(const Save& s) {
    ojson j;
    j["isNewby"] = s.isNewby;
    j["isTutorialCompleted"] = s.isTutorialCompleted;
    // Enums are cast to int throughout, matching the number that Reader checks against EnumCount.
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
    // An offer list that holds something other than an array is written as [], so the stored form
    // has the kind the reader expects. The start time is written as it stands.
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
    j["saveCounter"] = s.saveCounter;
    j["saveDevice"] = s.saveDevice;
    j["buildingsTimestamp"] = s.buildingsTimestamp;
    j["seasonBankTimestamp"] = s.seasonBankTimestamp;
    j["unopenedLootboxes"] = List(s.unopenedLootboxes, [](int id) { return id; });
    j["battleUnderWay"] = s.battleUnderWay;
    // Same guard as for the offers: a value that is no array is stored as an empty list.
    j["eventsToQueue"] = s.eventsToQueue.is_array() ? s.eventsToQueue : ojson::array();
    j["dailyParamsHeld"] = List(s.dailyParamsHeld, [](const DailyParamSavedData& d) {
        return ojson{{"id", int(d.id)}, {"value", d.value}};
    });
    return j;
}

Save SaveFromJson(const nlohmann::json& j, std::vector<std::string>* faults) {
    // Starting from a default record is what gives absent keys their initial values; the reads
    // below only overwrite.
    Save s;
    Reader r(faults);
    // Nothing can be looked up by key, so the caller gets a fresh profile, with isNewby still
    // true, and one fault for the whole record.
    if (!j.is_object()) {
        r.Fault("(record)", "expected an object");
        return s;
    }
    // The result is kept for the check at the end: false means that the flag was missing or
    // mistyped, and the true in the record is then only the initial value.
    bool newbyRead = r.Read(j, "isNewby", s.isNewby);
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
    // These five go through Balance because they may be stored as real numbers; a plain Read would
    // refuse 1238170.0 and leave the balance at 0.
    r.Balance(j, "currency_hard", s.currency_hard);
    r.Balance(j, "currency_soft_core", s.currency_soft_core);
    r.Balance(j, "currency_soft_buildings", s.currency_soft_buildings);
    r.Balance(j, "seasonPoints", s.seasonPoints);
    r.Balance(j, "currentSeasonPointsBank", s.currentSeasonPointsBank);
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
    r.Read(j, "saveCounter", s.saveCounter);
    r.Read(j, "saveDevice", s.saveDevice);
    r.Read(j, "buildingsTimestamp", s.buildingsTimestamp);
    r.Read(j, "seasonBankTimestamp", s.seasonBankTimestamp);
    r.Read(j, "unopenedLootboxes", s.unopenedLootboxes);
    r.Read(j, "battleUnderWay", s.battleUnderWay);
    r.Read(j, "dailyParamsHeld", s.dailyParamsHeld);
    // The entries are copied without checks, so code that uses them must expect any shape inside
    // the array.
    if (auto it = j.find("eventsToQueue"); it != j.end() && !it->is_null()) {
        if (it->is_array())
            s.eventsToQueue = ojson::parse(it->dump());
        else
            r.Fault("eventsToQueue", "expected a list");
    }

    // Floors are applied after all the reads, to values that were themselves read without a fault:
    // a fightCount of -2 is a valid int and only here becomes 0. remainingSecondsPointsBank gets
    // no floor, because -1 has a meaning there.
    r.AtLeast(s.fightCount, 0, "fightCount");
    r.AtLeast(s.loseStreak, 0, "loseStreak");
    r.AtLeast(s.rating, 0, "rating");
    r.AtLeast(s.lastClaimedRating, 0, "lastClaimedRating");
    r.AtLeast(s.currency_hard, int64_t{0}, "currency_hard");
    r.AtLeast(s.currency_soft_core, int64_t{0}, "currency_soft_core");
    r.AtLeast(s.currency_soft_buildings, int64_t{0}, "currency_soft_buildings");
    r.AtLeast(s.seasonPoints, int64_t{0}, "seasonPoints");
    r.AtLeast(s.currentSeasonPointsBank, int64_t{0}, "currentSeasonPointsBank");
    r.AtLeast(s.citadelLevel, 1, "citadelLevel");
    r.AtLeast(s.seasonLevel, 1.0f, "seasonLevel");
    r.AtLeast(s.lastClaimedLevel, 0, "lastClaimedLevel");
    r.AtLeast(s.claimedDayNumber, 0, "claimedDayNumber");
    r.AtLeast(s.daysLogin, 0, "daysLogin");
    r.AtLeast(s.predifinedFightIndex, 0, "predifinedFightIndex");
    r.AtLeast(s.saveCounter, int64_t{0}, "saveCounter");

    // One entry per hero: a second one would count the hero twice in the deck.
    std::set<Heroes> seen;
    // The list is rebuilt in its stored order and the first entry wins, whatever the later one
    // holds: Tank at level 3 followed by Tank at level 5 leaves level 3.
    std::vector<HeroesCollectionData> heroes;
    for (size_t i = 0; i < s.heroesCollection.size(); ++i) {
        const auto& h = s.heroesCollection[i];
        // The second part of insert's result is false when the hero is already in the set.
        if (seen.insert(h.hero).second)
            heroes.push_back(h);
        else
            r.Fault("heroesCollection",
                    "a second entry of hero " + std::to_string(int(h.hero)) + " (entry dropped)");
    }
    s.heroesCollection = std::move(heroes);

    // Must follow the floors and the hero pass, so that progress is judged on repaired values: a
    // rating of -5 is 0 by now and proves nothing. A flag that was read properly is left alone,
    // even a true beside progress, and a record without progress keeps the initial true.
    if (!newbyRead && HasProgress(s)) {
        // Only a record that was never built is new; this one holds progress.
        if (j.contains("isNewby"))
            r.Fault("isNewby", "the profile holds progress, so it is not a new profile");
        else
            r.Fault("isNewby", "missing on a profile with progress; not a new profile");
        s.isNewby = false;
    }
    return s;
}

// Each test compares with the initial value in Save, so a default record gives false; that is why
// the citadel and season levels are compared with 1 and the rest with 0 or empty. SaveManager
// raises saveCounter when it writes a changed profile, so one it has written counts as progress
// even with nothing earned. SaveManager also relies on this when it weighs the device's copy
// against the cloud's, so a new test here affects which one is kept.
bool HasProgress(const Save& s) {
    if (s.fightCount > 0 || s.rating > 0 || s.isTutorialCompleted ||
        s.currentStepId != StepId::firstBattleIntro || !s.buildingsData.empty() || s.citadelLevel > 1 ||
        s.currency_hard > 0 || s.currency_soft_core > 0 || s.currency_soft_buildings > 0 ||
        s.seasonPoints > 0 || s.seasonLevel > 1 || s.saveCounter > 0 || !s.heroesCollection.empty() ||
        !s.Name.empty() || !s.unopenedLootboxes.empty())
        return true;
    return false;
}

// Passes through text to get from ordered_json to json. The result sorts its keys by name, so the
// declared order holds only for what SaveToJson itself returns.
void to_json(nlohmann::json& j, const Save& save) {
    j = nlohmann::json::parse(SaveToJson(save).dump());
}

// Gives no fault list, so values are clamped and entries dropped without a report. A caller that
// needs to know what was lost has to call SaveFromJson with a list.
void from_json(const nlohmann::json& j, Save& save) {
    save = SaveFromJson(j);
}

}  // namespace qb
