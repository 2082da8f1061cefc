// The hero kinds' table against the classes the battle builds: every class a kind names is one
// the battle has, each kind's hero gets its own class, and a scene whose data names a class the
// battle lacks is refused when it is built instead of quietly getting a plain one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/hero_kinds.h"
#include "test_board_fixture.h"

using namespace qb;
using namespace qb::boardtest;

// Fills one library with a template per hero kind, carrying the four class names of its row, and
// one per projectile class the table offers. CheckTemplateClasses answers with an empty string
// when it knows every name, so a failure prints the message that names the culprit.
TEST(HeroKinds, EveryClassAKindOrATemplateMayNameIsOneTheBattleBuilds) {
    TemplateLibrary library;
    for (const HeroKind& k : HeroKinds()) {
        ObjectTemplate t = Entity(std::string(EnumName(k.hero)), TemplateKind::Hero, Team::blue, "");
        t.hero = k.hero;
        t.heroClass = k.heroClass;
        t.unitClass = k.unitClass;
        t.walker = k.walker;
        t.weapon = k.weapon;
        library.templates[t.name] = t;
    }
    for (const std::string& c : ProjectileClassChoices(HeroKinds())) {
        ObjectTemplate t = Entity(c, TemplateKind::Projectile, Team::blue, "");
        t.projectileClass = c;
        library.templates[t.name] = t;
    }
    EXPECT_EQ(CheckTemplateClasses(library), "");
}

// Checks the class of the object itself, not the name in its template. The ASSERT on f.built comes
// first because a refused scene has no battle to deploy into.
TEST(HeroKinds, EachKindsHeroIsBuiltAsItsClass) {
    BoardFixture f({{Heroes::Tank, 1}});
    ASSERT_TRUE(f.built) << f.buildError;
    // Four classes are matched by name and every other name falls through to the last return,
    // which wants a hero that is none of the four. A new Hero subclass needs its own line here:
    // without one, a plain Hero built in its place would still pass.
    auto isA = [](Hero* h, std::string_view cls) {
        if (cls == "Berserker") return dynamic_cast<Berserker*>(h) != nullptr;
        if (cls == "Healer") return dynamic_cast<Healer*>(h) != nullptr;
        if (cls == "OrbMaster") return dynamic_cast<OrbMaster*>(h) != nullptr;
        if (cls == "Bomber") return dynamic_cast<Bomber*>(h) != nullptr;
        return dynamic_cast<Berserker*>(h) == nullptr && dynamic_cast<Healer*>(h) == nullptr &&
               dynamic_cast<OrbMaster*>(h) == nullptr && dynamic_cast<Bomber*>(h) == nullptr;
    };
    for (const KindSpec& k : Kinds()) {
        Hero* hero = f.Deploy(k.hero, Team::blue, {0, 0, -4});
        ASSERT_TRUE(hero) << EnumName(k.hero);
        EXPECT_TRUE(isA(hero, FindHeroKind(HeroKinds(), k.hero)->heroClass)) << EnumName(k.hero);
    }
}

// Each case spoils a single class name in otherwise valid board data. The message is compared
// whole, including the list of accepted classes and their order, so adding a class to the battle
// means updating the text here.
TEST(HeroKinds, ASceneNamingAClassTheBattleLacksIsRefused) {
    struct Case {
        const char* name;
        void (*edit)(BattleData&);
        const char* error;
    };
    const Case cases[] = {
        {"hero class", [](BattleData& d) { d.templates.templates["BerserkerBlue"].heroClass = "Paladin"; },
         "template 'BerserkerBlue': heroClass 'Paladin' is none of Hero, Berserker, Bomber, Healer, "
         "OrbMaster"},
        {"walking class", [](BattleData& d) { d.templates.templates["DummyRed"].unitClass = "Wizard"; },
         "template 'DummyRed': unitClass 'Wizard' is none of Unit, Giant, Manacula, Shotgun"},
        {"walker", [](BattleData& d) { d.templates.templates["TankRed"].walker = "Flyer"; },
         "template 'TankRed': walker 'Flyer' is none of UnitNavMesh, GiantNavMesh"},
        {"weapon", [](BattleData& d) { d.templates.templates["TowerRed"].weapon = "Sling"; },
         "template 'TowerRed': weapon 'Sling' is none of Weapon, ShotgunWeapon"},
        {"projectile class", [](BattleData& d) { d.templates.templates["Arrow"].projectileClass = "Laser"; },
         "template 'Arrow': projectileClass 'Laser' is none of Projectile, ProjectilePyroman, "
         "ProjectileFreezer, "
         "ProjectileManacula, ProjectileBomber, ProjectileHealer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh data for each case, so that the name spoiled by one edit cannot cause the error
        // expected of the next.
        BattleData d = BoardBattleData();
        c.edit(d);
        // The scene is built by hand because the test needs both the return value of Build and its
        // error text.
        BattleScene scene(d, 1);
        std::string error;
        EXPECT_FALSE(scene.Build(&error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(scene.world.Find("GameManager"), nullptr) << "nothing is built";
    }
}
