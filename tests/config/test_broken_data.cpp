// A copy of the shipped data with one fault must fail to load with a fault that names the broken
// file and key, and (where the fault is self-contained) with nothing else to read past.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "config/battle_data.h"
#include "config/data_fixture.h"
#include "engine/assets.h"

namespace qb {
namespace {

using nlohmann::json;

// One row of the table below. In each row one of the two edits is set and the other is nullptr,
// which leaves an empty std::function that the test skips. The remaining fields say which fault
// the load has to report for that edit.
struct BrokenCase {
    // Serves twice: as the name of the data copy and as the last part of the test's name.
    // GoogleTest accepts just letters, digits and underscores there, and refuses two cases with
    // the same name.
    const char* name;
    const char* file;  // relative to the data folder
    // Gets the parsed root by reference, so it can change a nested value, erase a key or replace
    // the whole document, as the cases that turn a root into a list do.
    std::function<void(json&)> editJson;
    // For faults that parsed JSON cannot carry: a json object holds a key once, so a key written
    // twice has to be put into the text, and so does a file cut off in the middle.
    std::function<void(std::string&)> editText;
    // Compared whole, not as a part. Nested keys are joined by dots and list positions count from
    // 0, as in predefinedDecks[0].heroes[1].hero; a fault of the file as a whole has the key
    // (file).
    const char* key;            // expected key of the fault
    // Looked for as a substring, so the rest of a message may be reworded without touching the
    // table.
    const char* messagePart;    // expected part of its message
    // Set to false where one edit breaks more than one rule. Taking Healer out of the catalogue,
    // for example, is reported at allHeroesTransforms and again at aiBaseDeck[4].hero, and two
    // cases with the same edit each look for one of these.
    bool onlyThisFault = true;  // no other fault may be reported
};

// GoogleTest would print a case as its raw bytes, pointers included, which change every run and
// end up in every listed test name; the file and key the fault must name say more.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.file << ": " << c.key;
}

// Finds the entry by its hero and not by a fixed position, so the cases that use it do not depend
// on the order of the shipped catalogue. A hero that is not listed leaves the data unchanged, and
// the case then fails because the load reports no such fault.
void EraseCatalogueEntry(json& gameOptions, const char* hero) {
    // Has to be a reference: erasing from a copy would leave the document that gets written back
    // as it was.
    auto& list = gameOptions["allHeroesTransforms"];
    // The size is read again on each pass because an erase shortens the list; a size kept from
    // before the loop would let the index run past the end.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]["hero"] == hero) list.erase(i);
}

// The edits lean on the shipped values, so a change to those can call for a change here. Positions
// count from 0 while levels count from 1: erasing parameters[14] is reported as no entry for level
// 15. A castle needs one price less than its top level, so castleMaxLevel 6 asks for 5 prices. In
// the text edits, a replace of length 0 inserts: hpDelta goes in just before the first
// damageDelta, which makes it the second hpDelta of heroUpgrades[0].parameters[0].
const BrokenCase kCases[] = {
    {"MissingRequiredField", "Options/Units/Tank.json", [](json& j) { j.erase("hp"); }, nullptr, "hp",
     "missing required field"},
    {"UnknownKey", "Options/Units/Ranger.json", [](json& j) { j["atackSpeed"] = 1; }, nullptr, "atackSpeed",
     "did you mean 'attackSpeed'"},
    {"WrongType", "Options/Battle/GameOptions.json", [](json& j) { j["heroPrice"] = "fifty"; }, nullptr,
     "heroPrice", "expected a whole number"},
    {"NegativeHp", "Options/Units/Tower.json", [](json& j) { j["hp"] = -5; }, nullptr, "hp",
     "must be above 0"},
    {"ChanceAboveOne", "Options/Units/Freezer.json", [](json& j) { j["critChance"] = 1.5; }, nullptr,
     "critChance", "between 0 and 1"},
    {"AttackerWithoutAttackSpeed", "Options/Units/WaveArcher.json", [](json& j) { j["attackSpeed"] = 0; },
     nullptr, "attackSpeed", "attacks"},
    {"PyromanWithoutBurnTicks", "Options/Units/Pyroman.json", [](json& j) { j["pyroman_DotTicks"] = 0; },
     nullptr, "pyroman_DotTicks", "Pyroman"},
    {"BrokenTemplateReference", "Templates/Heroes.json",
     [](json& j) { j["TankBlue"]["projectile"] = "ProjectileNowhere"; }, nullptr, "TankBlue.projectile",
     "no template named 'ProjectileNowhere'"},
    {"TemplateReferenceOfWrongKind", "Templates/Structures.json",
     [](json& j) { j["GatesRed"]["brokenObject"] = "ProjectileArrow"; }, nullptr, "GatesRed.brokenObject",
     "expected a Prop"},
    {"KeyThatDoesNotApplyToTheKind", "Templates/Structures.json",
     [](json& j) { j["GatesBlue"]["projectile"] = "ProjectileArrow"; }, nullptr, "GatesBlue.projectile",
     "does not apply to a Gates template"},
    {"HeroTemplateWithoutClass", "Templates/Heroes.json", [](json& j) { j["TankBlue"].erase("heroClass"); },
     nullptr, "TankBlue.heroClass", "missing required field"},
    {"UnknownHeroClass", "Templates/Heroes.json", [](json& j) { j["BerserkerRed"]["heroClass"] = "Paladin"; },
     nullptr, "BerserkerRed.heroClass", "'Paladin' is not one of Hero, Healer, Bomber, Berserker, OrbMaster",
     false},
    {"HeroKindWithWrongProjectile", "Templates/Heroes.json",
     [](json& j) { j["PyromanRed"]["projectile"] = "ProjectileArrow"; }, nullptr, "PyromanRed.projectile",
     "ProjectilePyroman"},
    {"UnknownTemplateKind", "Templates/Effects.json",
     [](json& j) { j["EffectExplosion"]["kind"] = "Explosion"; }, nullptr, "EffectExplosion.kind",
     "'Explosion' is not one of"},
    {"CommonGiantHasNoDeploymentBlow", "Templates/Heroes.json",
     [](json& j) { j["GiantBlue"]["rarity"] = "Common"; }, nullptr, "GiantBlue.rarity", "deployment blow"},
    {"CatalogueUnitRecordMissing", "Options/Battle/GameOptions.json",
     [](json& j) { j["allHeroesTransforms"][3]["unitOptions"] = "Options/Units/Nobody"; }, nullptr,
     "allHeroesTransforms[3].unitOptions", "no unit record", false},
    {"CatalogueEntryMissing", "Options/Battle/GameOptions.json",
     [](json& j) { EraseCatalogueEntry(j, "Healer"); }, nullptr, "allHeroesTransforms",
     "no catalogue entry for Healer", false},
    {"BaseDeckNamesHeroWithoutCatalogueEntry", "Options/Battle/GameOptions.json",
     [](json& j) { EraseCatalogueEntry(j, "Healer"); }, nullptr, "aiBaseDeck[4].hero", "Healer has no entry",
     false},
    {"PredefinedDeckNamesUnknownHero", "Options/Battle/DeckPatternsOptions.json",
     [](json& j) { j["predefinedDecks"][0]["heroes"][1]["hero"] = "Wizard"; }, nullptr,
     "predefinedDecks[0].heroes[1].hero", "'Wizard' is not one of"},
    {"DeckWithFourHeroes", "Options/Battle/GameOptions.json", [](json& j) { j["aiBaseDeck"].erase(0); },
     nullptr, "aiBaseDeck", "a deck holds 5 heroes"},
    {"PatternWithFourRoles", "Options/Battle/DeckPatternsOptions.json",
     [](json& j) { j["teamPatterns"][1]["pattern"].erase(0); }, nullptr, "teamPatterns[1].pattern",
     "holds 5 roles"},
    {"BracketsNotAscending", "Options/Battle/DeckPatternsOptions.json",
     [](json& j) { j["decksPowersRatingPercent"][2]["rating"] = 50; }, nullptr,
     "decksPowersRatingPercent[2].rating", "brackets must rise"},
    {"BracketTargetOutOfReach", "Options/Battle/DeckPatternsOptions.json",
     [](json& j) { j["decksPowersRatingPercent"][5]["deltaPercent"] = 5000; }, nullptr,
     "decksPowersRatingPercent[5].deltaPercent", "never end"},
    {"GrowthMissesALevel", "Options/Battle/HeroParametersByUpgradeOptions.json",
     [](json& j) { j["heroUpgrades"][6]["parameters"].erase(14); }, nullptr, "heroUpgrades[6].parameters",
     "no entry for level 15"},
    {"ThreeCastleUpgradePrices", "Options/Battle/GameOptions.json",
     [](json& j) { j["castleUpgradeCosts"].erase(3); }, nullptr, "castleUpgradeCosts", "needs 4 prices"},
    {"AHigherCastleWithoutItsPrice", "Options/Battle/GameOptions.json",
     [](json& j) { j["castleMaxLevel"] = 6; }, nullptr, "castleUpgradeCosts", "needs 5 prices"},
    {"ACastleThatCannotGrow", "Options/Battle/GameOptions.json", [](json& j) { j["castleMaxLevel"] = 1; },
     nullptr, "castleMaxLevel", "between 2 and 10"},
    {"ACastleLevelAsText", "Options/Battle/GameOptions.json", [](json& j) { j["castleMaxLevel"] = "five"; },
     nullptr, "castleMaxLevel", "expected"},
    {"ACountdownBeforeTheBoost", "Options/Battle/UpgradeOptions.json",
     [](json& j) { j["finalCountdownTime"] = 90; }, nullptr, "finalCountdownTime", "starts at buffManaTime"},
    {"ANegativeCountdown", "Options/Battle/UpgradeOptions.json",
     [](json& j) { j["finalCountdownTime"] = -1; }, nullptr, "finalCountdownTime", "between 0 and 3600"},
    {"MainTargetOfTheOtherSide", "Scenes/Battle.json",
     [](json& j) { j["mainTargetsBlue"][1]["templateName"] = "TowerRed"; }, nullptr,
     "mainTargetsBlue[1].templateName", "belongs to red"},
    {"KeyWrittenTwiceDeepInAList", "Options/Battle/HeroParametersByUpgradeOptions.json", nullptr,
     [](std::string& text) { text.replace(text.find("\"damageDelta\""), 0, "\"hpDelta\": 1, "); },
     "heroUpgrades[0].parameters[0].hpDelta", "written twice"},
    {"MeleeReachShorterThanTowerFootprint", "Options/Units/Peasant.json", [](json& j) { j["radius"] = 0.8; },
     nullptr, "radius", "could never hit it"},
    {"UnparsableJson", "Templates/Heroes.json", nullptr,
     [](std::string& text) { text.resize(text.size() / 2); }, "(file)", "not valid JSON at line"},
    // Numbers past what a match can hold: each is refused at its own key, with nothing after it.
    {"ManaTickThatWouldWrapTheMana", "Options/Battle/GameOptions.json",
     [](json& j) { j["manaPerTime"] = 2147483647; }, nullptr, "manaPerTime", "between 1 and 100000"},
    {"StartManaThatWouldWrapTheMana", "Options/Battle/GameOptions.json",
     [](json& j) { j["startManaCount"] = 2147483647; }, nullptr, "startManaCount", "between 0 and"},
    {"DroppedManaThatWouldWrapTheMana", "Options/Units/WaveSwordsman.json",
     [](json& j) { j["droppedMana"] = 2147483647; }, nullptr, "droppedMana", "between 0 and 100000"},
    {"MatchTimePastAnHour", "Scenes/Battle.json", [](json& j) { j["endsInTimer"] = 1e9; }, nullptr,
     "endsInTimer", "at most 3600"},
    {"GatesHpPastTheFloatRange", "Options/Units/Gates.json", [](json& j) { j["hp"] = 1e39; }, nullptr, "hp",
     "number out of range"},
    {"HeroHpPastTheFloatRange", "Options/Units/Tank.json", [](json& j) { j["hp"] = 1e300; }, nullptr, "hp",
     "number out of range"},
    {"HeroHpPastTheMergeGrowth", "Options/Units/Tank.json", [](json& j) { j["hp"] = 1e30; }, nullptr, "hp",
     "at most"},
    {"WavesEveryFrame", "Scenes/Battle.json", [](json& j) { j["respawnTime"] = 1e-30; }, nullptr,
     "respawnTime", "between 0.05 and 3600"},
    {"FieldWiderThanTheWalkersGrid", "Scenes/Battle.json", [](json& j) { j["fieldHalfWidth"] = 1e30; },
     nullptr, "fieldHalfWidth", "at most 100"},
    {"AttackSpeedPastAHundredASecond", "Options/Units/Ranger.json", [](json& j) { j["attackSpeed"] = 1e6; },
     nullptr, "attackSpeed", "between 0 and 100"},
    {"MergeLevelPastTheHitPointGrowth", "Options/Battle/GameOptions.json",
     [](json& j) { j["maxHeroLevel"] = 90; }, nullptr, "maxHeroLevel", "between 1 and 20"},
    {"ManaBoostThatTicksEveryFrame", "Options/Battle/UpgradeOptions.json",
     [](json& j) { j["manaBuffTimeCoef"] = 1e-9; }, nullptr, "manaBuffTimeCoef", "between 0.01 and 1"},
    // A broken root is one fault of its own file; nothing in other files follows from it.
    {"GameOptionsRootIsAList", "Options/Battle/GameOptions.json", [](json& j) { j = json::array(); }, nullptr,
     "(file)", "expected an object, got a list"},
    {"SceneRootIsAList", "Scenes/Battle.json", [](json& j) { j = json::array(); }, nullptr, "(file)",
     "expected an object, got a list"},
    {"EmptyTemplatesFile", "Templates/Effects.json", [](json& j) { j = json::object(); }, nullptr, "(file)",
     "holds no templates"},
    {"KeyWrittenTwice", "Options/Battle/UpgradeOptions.json", nullptr,
     [](std::string& text) { text.insert(text.find('{') + 1, "\n  \"TowerRadiusDelta\": 3,"); },
     "TowerRadiusDelta", "written twice"},
};

// Empty on purpose: each case works on its own copy of the data and its own error list, so there
// is no state to set up or share.
class BrokenData : public ::testing::TestWithParam<BrokenCase> {};

// Runs once per row: copies the data, applies the row's edit, loads the copy, then compares the
// collected faults with the one the row expects.
TEST_P(BrokenData, NamesTheFileAndKey) {
    const BrokenCase& c = GetParam();
    // The shipped folder itself is not edited, and a copy per case keeps one case's fault out of
    // the next.
    auto dir = test::CopyShippedData(c.name);
    // An empty std::function tests as false; calling it without this check would throw
    // std::bad_function_call.
    if (c.editJson) test::EditJson(dir, c.file, c.editJson);
    if (c.editText) test::EditText(dir, c.file, c.editText);

    // Created after the edits, so whatever it reads, and whenever it does, comes from the broken
    // copy.
    engine::AssetProvider assets(dir);
    DataErrors errors;
    auto data = LoadBattleData(assets, errors);

    // EXPECT and not ASSERT, so that a load which wrongly succeeds still goes on to show below
    // which faults were or were not reported.
    EXPECT_FALSE(data.has_value());
    // AllOf sits inside Contains so that a single fault must match file, key and message together.
    // Three separate Contains checks could be met by three different faults, each right in one
    // field only.
    EXPECT_THAT(errors.all(),
                ::testing::Contains(::testing::AllOf(
                    ::testing::Field(&DataError::file, c.file), ::testing::Field(&DataError::key, c.key),
                    ::testing::Field(&DataError::message, ::testing::HasSubstr(c.messagePart)))))
        << test::Describe(errors);
    // Contains above accepts further faults beside the expected one; the count rules them out, so
    // a fault that sets off follow-up reports fails here with the full list printed.
    if (c.onlyThisFault) {
        EXPECT_EQ(errors.size(), 1u) << test::Describe(errors);
    }
}

// Without the name function the cases would be listed by number. With it a test reads
// OneFault/BrokenData.NamesTheFileAndKey/NegativeHp and can be picked by that name in a filter.
INSTANTIATE_TEST_SUITE_P(OneFault, BrokenData, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty GameOptions names each missing field of its own; the catalogue it lacks is reported
// once, not as thirteen missing kinds, and the files that name heroes say nothing about it.
TEST(BrokenDataReport, AnEmptyRecordReportsOnlyItsOwnFaults) {
    auto dir = test::CopyShippedData("emptyGameOptions");
    // An empty object is still a root of the right type, so the loader goes on to its fields. The
    // GameOptionsRootIsAList case differs: there the root has the wrong type, and one fault at
    // (file) is all that may come.
    test::EditJson(dir, "Options/Battle/GameOptions.json", [](json& j) { j = json::object(); });
    engine::AssetProvider assets(dir);
    DataErrors errors;
    EXPECT_FALSE(LoadBattleData(assets, errors).has_value());
    // Each also holds for an empty list, so this check alone would pass if nothing were reported;
    // the Contains check that follows makes sure there is at least one fault.
    EXPECT_THAT(errors.all(),
                ::testing::Each(::testing::Field(&DataError::file, "Options/Battle/GameOptions.json")))
        << test::Describe(errors);
    // The message is compared whole here: the catalogue must be reported as a missing field, in
    // the same words as the hp that the MissingRequiredField case takes away.
    EXPECT_THAT(errors.all(), ::testing::Contains(::testing::AllOf(
                                  ::testing::Field(&DataError::key, "allHeroesTransforms"),
                                  ::testing::Field(&DataError::message, "missing required field"))));
    // Matched by its beginning because the message goes on with the hero, as in "no catalogue
    // entry for Healer"; this way it covers every hero at once.
    EXPECT_THAT(errors.all(), ::testing::Not(::testing::Contains(::testing::Field(
                                  &DataError::message, ::testing::HasSubstr("no catalogue entry")))));
}

// A copy of a record under a misspelt name is read by nothing the game builds.
TEST(BrokenDataReport, AUnitRecordNothingUsesIsAFault) {
    auto dir = test::CopyShippedData("stray");
    // The content is a valid record and the original stays in place, so the stray name is the only
    // thing wrong. copy_file throws when the target exists, which means this relies on the copy
    // being fresh.
    std::filesystem::copy_file(dir / "Options/Units/Tank.json", dir / "Options/Units/Tnak.json");
    engine::AssetProvider assets(dir);
    DataErrors errors;
    EXPECT_FALSE(LoadBattleData(assets, errors).has_value());
    // ASSERT, because the lines below read element 0, which does not exist when nothing was
    // reported. The count also shows that the original Tank record still loads without a fault.
    ASSERT_EQ(errors.size(), 1u) << test::Describe(errors);
    EXPECT_EQ(errors.all()[0].file, "Options/Units/Tnak.json");
    // No key inside the record is to blame, so the fault carries the key for the file as a whole.
    EXPECT_EQ(errors.all()[0].key, "(file)");
}

// Faults in different files are all reported in one run, not just the first.
TEST(BrokenDataReport, CollectsFaultsFromEveryFile) {
    // The two edits are unrelated, one in a unit record and one in the scene, and neither causes a
    // follow-up fault, so exactly two lines are expected.
    auto dir = test::CopyShippedData("two");
    test::EditJson(dir, "Options/Units/Tank.json", [](json& j) { j.erase("dmg"); });
    test::EditJson(dir, "Scenes/Battle.json", [](json& j) { j["endsInTimer"] = -1; });
    engine::AssetProvider assets(dir);
    DataErrors errors;
    EXPECT_FALSE(LoadBattleData(assets, errors).has_value());
    // Turned into text so that one comparison covers file, key and message of each fault, in the
    // form FILE: KEY: message.
    std::vector<std::string> lines;
    for (const auto& e : errors.all()) lines.push_back(e.ToString());
    // Asks for exactly these two lines, so a missing or an extra fault fails, but leaves their
    // order open: the order in which the loader visits the files may change without breaking this
    // test.
    EXPECT_THAT(lines,
                ::testing::UnorderedElementsAre("Options/Units/Tank.json: dmg: missing required field",
                                                "Scenes/Battle.json: endsInTimer: must be above 0, got -1"));
}

}  // namespace
}  // namespace qb
