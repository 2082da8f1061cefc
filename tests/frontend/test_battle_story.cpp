// The rules of a readable field, checked without a window: the camera's framing keeps our castle
// in the picture wherever the fight is, floating numbers keep clear of the structures' texts and
// of each other, a token's marks stay on the token, and the defeat tip and idle hint follow what
// the player did.
#include <gtest/gtest.h>

#include "frontend/battle_camera.h"
#include "frontend/battle_story.h"
#include "frontend/icons.h"
#include "frontend/number_layout.h"
#include "frontend/scene_painter.h"

namespace {

using engine::Vec3;
using frontend::FieldFrame;

FieldFrame ShippedField(float front) {
    FieldFrame f;
    f.ourGatesZ = -12.5f;
    f.fieldHalfWidth = 8;
    f.fieldHalfLength = 14;
    f.frontZ = front;
    // Our gates and both towers, with the bars over them.
    for (float x : {-4.5f, 0.0f, 4.5f}) {
        const float z = x == 0 ? -12.5f : -9.5f;
        f.keep.push_back({x - 2.5f, 0, z});
        f.keep.push_back({x + 2.5f, 0, z});
        f.keep.push_back({x, 5, z});
    }
    return f;
}

engine::Camera Viewport() {
    engine::Camera c;
    c.fovY = 50;
    c.width = 540;
    c.height = 660;
    return c;
}

TEST(CameraFraming, OurCastleStaysInThePictureWhereverTheFightIs) {
    const qb::CameraFramingOptions o = frontend::Presentation().camera;
    struct Case {
        const char* where;
        float front;
    };
    const Case cases[] = {{"no units yet", -12.5f}, {"a fight at our gates", -10},
                          {"the middle line", 0},   {"their towers", 9.5f},
                          {"their gates", 12.5f},   {"past the field's end", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const FieldFrame f = ShippedField(c.front);
        const engine::Camera cam = frontend::FrameCamera(o, Viewport(), f);
        for (const Vec3& p : f.keep)
            EXPECT_TRUE(frontend::OnScreen(cam, p, o.topMarginPixels)) << p.x << "," << p.z;
        // The fight itself is in the picture, below the timer bar.
        const float front = std::min(c.front, f.fieldHalfLength);
        EXPECT_TRUE(frontend::OnScreen(cam, {0, 0, front}, o.topMarginPixels)) << "front " << front;
        EXPECT_TRUE(frontend::OnScreen(
            cam, {0, 0, std::max(front, f.ourGatesZ + o.minSpan - o.behindMargin - 0.5f)}, o.topMarginPixels))
            << "the least span";
    }
}

TEST(CameraFraming, ANearFightIsShownLargerThanAFarOne) {
    const qb::CameraFramingOptions o = frontend::Presentation().camera;
    auto pixelsPerUnitAt = [&](float front) {
        const engine::Camera cam = frontend::FrameCamera(o, Viewport(), ShippedField(front));
        auto a = cam.WorldToScreen({0, 0, front}), b = cam.WorldToScreen({1, 0, front});
        return b->x - a->x;
    };
    // Fighting close to home, the camera comes in; at the far gates it shows the whole field.
    EXPECT_GT(pixelsPerUnitAt(-6), pixelsPerUnitAt(12.5f) * 1.1f);
    // The far end is shown no smaller than a fixed view of the whole field at this pitch would.
    EXPECT_GT(pixelsPerUnitAt(12.5f), 14.0f);
}

TEST(FrontLine, TheFrontIsTheFarthestOfOurSpearheadAndTheirNearestAttacker) {
    struct Case {
        std::vector<float> blue, red;
        float expected;
    };
    const Case cases[] = {
        {{}, {}, 12.5f},      // nobody on the field: the whole field shows
        {{-8, -3}, {}, -3},   // our most advanced unit
        {{-8}, {4, 10}, 4},   // their nearest unit, farther than ours
        {{6}, {-2, 11}, 6},   // ours got past theirs
        {{}, {-20}, -12.5f},  // never behind our gates
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(frontend::FrontLineZ(c.blue, c.red, -12.5f, 12.5f), c.expected);
}

TEST(FloatingNumbers, TheyKeepClearOfTheStructuresTextsAndOfEachOther) {
    using frontend::LabelBox;
    struct Case {
        const char* what;
        std::vector<LabelBox> numbers, reserved;
    };
    const LabelBox gateText{270, 100, 48, 16};
    const Case cases[] = {
        {"a number on the gate's health text", {{270, 102, 30, 16}}, {gateText}},
        {"three hits on one gate", {{270, 100, 30, 16}, {272, 101, 30, 16}, {268, 99, 44, 22}}, {gateText}},
        {"a crit and its text on one spot", {{200, 300, 44, 22}, {200, 305, 50, 18}}, {}},
        {"numbers apart stay where they are", {{100, 300, 30, 16}, {300, 300, 30, 16}}, {gateText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LabelBox> moved = c.numbers;
        frontend::Declutter(moved, c.reserved);
        for (size_t i = 0; i < moved.size(); ++i) {
            for (const LabelBox& r : c.reserved) EXPECT_FALSE(moved[i].Overlaps(r)) << "number " << i;
            for (size_t j = 0; j < i; ++j) EXPECT_FALSE(moved[i].Overlaps(moved[j])) << i << " on " << j;
            // Numbers only ever rise, and only as far as they must.
            EXPECT_LE(moved[i].cy, c.numbers[i].cy);
            EXPECT_EQ(moved[i].cx, c.numbers[i].cx);
        }
    }
    std::vector<LabelBox> apart = cases[3].numbers;
    frontend::Declutter(apart, cases[3].reserved);
    EXPECT_EQ(apart[0].cy, 300);
    EXPECT_EQ(apart[1].cy, 300);
}

TEST(TokenMarks, TheBarAndBadgesStayOnTheirToken) {
    for (float size : {12.0f, 24.0f, 52.0f, 72.0f})
        for (bool hero : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (hero ? " hero" : " unit"));
            const float x = 200, top = 300;
            const frontend::TokenMarks m = frontend::MarksOf(x, top, size, 5, hero);
            // The bar is centred on the token, just over its top edge, never wider than it needs.
            EXPECT_FLOAT_EQ(m.bar.x + m.bar.w * 0.5f, x);
            EXPECT_LE(m.bar.y + m.bar.h, top);
            EXPECT_GE(m.bar.y + m.bar.h, top - 3);
            EXPECT_LE(m.bar.w, std::max(size, 12.0f));
            // The level and row badges sit on the token's lower corners: their centres inside it.
            for (SDL_FPoint p : {m.level, m.row}) {
                EXPECT_LT(std::fabs(p.x - x), size * 0.5f);
                EXPECT_GT(p.y, top + size * 0.5f);
                EXPECT_LT(p.y, top + size);
            }
            EXPECT_GT(m.level.x, x);
            EXPECT_LT(m.row.x, x);
        }
}

TEST(DefeatTip, TheFirstTipWhoseConditionHoldsIsShown) {
    const qb::TipsOptions& tips = frontend::Presentation().tips;
    auto tipWith = [&](const std::string& when) {
        for (const auto& t : tips.defeatTips)
            if (t.when == when) return t.text;
        return std::string();
    };
    struct Case {
        const char* what;
        frontend::MatchFacts facts;
        const char* expectedWhen;
    };
    auto facts = [](int released, int merges, int upgrades, int mana) {
        frontend::MatchFacts f;
        f.heroesReleased = released;
        f.merges = merges;
        f.castleUpgrades = upgrades;
        f.manaLeft = mana;
        f.heroPrice = 50;
        return f;
    };
    const Case cases[] = {
        {"nothing sent", facts(0, 3, 2, 0), "noHeroReleased"},
        {"two heroes sent", facts(2, 3, 2, 0), "fewHeroesReleased"},
        {"never merged", facts(6, 0, 2, 0), "noMerge"},
        {"never upgraded", facts(6, 2, 0, 0), "noCastleUpgrade"},
        {"mana hoarded", facts(6, 2, 1, 100), "manaLeft"},
        {"played it all", facts(6, 2, 1, 99), "always"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(tipWith(c.expectedWhen).empty()) << "the shipped tips lack " << c.expectedWhen;
        EXPECT_EQ(frontend::DefeatTipFor(c.facts, tips), tipWith(c.expectedWhen));
    }
    EXPECT_NE(frontend::DefeatTipFor(facts(0, 0, 0, 0), tips).find("Drag your heroes onto the field"),
              std::string::npos);
    // With no tips at all, none.
    EXPECT_EQ(frontend::DefeatTipFor(facts(0, 0, 0, 0), qb::TipsOptions{}), "");
}

TEST(IdleHint, ItNamesTheStepThePlayerSkipped) {
    const qb::TipsOptions& tips = frontend::Presentation().tips;
    using frontend::IdleHint;
    struct Case {
        const char* what;
        IdleHint shown;
        int cards, released;
        bool twins;
        const std::string& expected;
    };
    const Case cases[] = {
        {"nothing to use", IdleHint::Buy, 0, 0, false, tips.buyHint},
        {"cards and none sent", IdleHint::Buy, 2, 0, false, tips.releaseHint},
        {"cards sent before, two equal now", IdleHint::Buy, 2, 3, true, tips.mergeHint},
        {"cards sent before, nothing to merge", IdleHint::Buy, 1, 3, false, tips.buyHint},
        {"the release hint itself", IdleHint::Release, 1, 3, false, tips.releaseHint},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontend::IdleHintText(c.shown, c.cards, c.released, c.twins, tips), c.expected) << c.what;
    EXPECT_NE(tips.buyHint, tips.releaseHint);
}

TEST(HeroFace, EveryHeroHasItsOwnColourOutlineAndRole) {
    std::vector<std::tuple<int, int, int>> colours;
    for (int i = 0; i < qb::EnumNames<qb::Heroes>::count; ++i) {
        const frontend::HeroFace f = frontend::FaceOf(qb::Heroes(i));
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(f.picture.empty());
        EXPECT_FALSE(f.role.empty());
        EXPECT_EQ(f.role.find(' '), std::string::npos) << "one word";
        // A hero's colour must never pass for a side's: on the field the sides read by red and
        // blue plates, and a hero's outline sits on them.
        const int r = f.colour.r, g = f.colour.g, b = f.colour.b;
        EXPECT_FALSE(r > b + 70 && r > g + 60) << "reads as red";
        EXPECT_FALSE(b > r + 70 && b > g + 20) << "reads as blue";
        const std::tuple<int, int, int> c{f.colour.r, f.colour.g, f.colour.b};
        EXPECT_EQ(std::count(colours.begin(), colours.end(), c), 0) << "two heroes share a colour";
        colours.push_back(c);
    }
    EXPECT_EQ(frontend::FaceOf(qb::Heroes::OrbMaster).name, "Orb Master");
}

}  // namespace
