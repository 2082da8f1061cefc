// The village played by hand in its window: a long press lifts a house, a real drag carries it
// onto an equal house, and the two merge into one of the next level, which the profile keeps.
#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

class VillageByHand : public DesktopGame {
protected:
    // Two level-1 houses of one faction on the stored profile.
    void AddTwoEqualHouses() {
        engine::PreferencesStore store(profile / "preferences.json");
        ASSERT_TRUE(store.Load());
        json s = json::parse(store.GetString("Save", "{}"));
        auto house = [](int x, int y) {
            return json{{"type", 1},
                        {"faction", 1},
                        {"minCoords", {{"x", x}, {"y", y}}},
                        {"maxCoords", {{"x", x + 1}, {"y", y + 1}}},
                        {"level", 1},
                        {"remainingSeconds", 30}};
        };
        s["buildingsData"] = json::array({house(2, 2), house(9, 11)});
        store.SetString("Save", s.dump());
        ASSERT_TRUE(store.Save());
    }
    int StoredHouses(int type) const {
        int n = 0;
        for (const auto& h : Profile().value("buildingsData", json::array())) n += h.value("type", 0) == type;
        return n;
    }
};

TEST_F(VillageByHand, ALongPressAndADragMergeTwoEqualHouses) {
    MakeProfilePastTheTutorial();
    AddTwoEqualHouses();
    StartGame();
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("Fight"); }, 90)) << Log();
    Click("TabVillage");
    ASSERT_TRUE(WaitFor([&] { return Element("House1") && Element("House0Drop"); }, 30))
        << "the village shows no houses\n"
        << Log();
    // The board has come to rest once the markers stop moving with the slide.
    ASSERT_TRUE(WaitFor(
        [&] {
            auto a = Element("House1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            auto b = Element("House1");
            return a && b && a->value("x", 0) == b->value("x", 1) && a->value("y", 0) == b->value("y", 1);
        },
        10));
    const Box from = BoxOf(*Element("House1"));
    const Box to = BoxOf(*Element("House0Drop"));
    const std::string w = std::to_string(window);
    // Held for well over the second the lift takes, then carried across in steps.
    std::string cmd = "mousemove --window " + w + " " + std::to_string(from.cx()) + " " +
                      std::to_string(from.cy()) + " sleep 0.05 mousedown 1 sleep 1.8";
    const int steps = 16;
    for (int i = 1; i <= steps; ++i) {
        const int x = from.cx() + (to.cx() - from.cx()) * i / steps,
                  y = from.cy() + (to.cy() - from.cy()) * i / steps;
        cmd += " mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.05";
    }
    cmd += " sleep 0.2 mouseup 1";
    Xdo(cmd);
    ASSERT_TRUE(WaitFor([&] { return StoredHouses(2) == 1 && StoredHouses(1) == 0; }, 20))
        << "the houses did not merge: " << Profile().value("buildingsData", json::array()).dump() << "\n"
        << Log();
    auto merged = Element("House0");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->value("tag", ""), "House_Level_2:Red");
    EXPECT_FALSE(Element("House1"));
}

}  // namespace
}  // namespace qb::desktop
