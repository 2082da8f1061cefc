// The battlefield as a new player sees it, played by hand in the window: in the first guided
// battle the hero they send out stands on the field in its own colour, with its kind and merge
// level where the layout marks its token, and our castle stays in the picture. Each run leaves
// its pictures in the test folder, or in $QB_SHOTS_DIR when set. With $QB_FIELD_SHOTS set, a
// free battle of a data copy that fields big waves is played by hand too, until at least twenty
// units a side fight, and pictured.
#include <algorithm>
#include <cmath>

#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

// A hero's token as the layout marks it: "FieldHero:<Kind>:<level>:<side>".
struct HeroMark {
    std::string kind, side;
    int level = 0;
    Box box;
};

// How many pixels of the box are within `tolerance` of the colour on every channel.
int PixelsNear(const Picture& p, const Box& b, uint32_t rgb, int tolerance) {
    int n = 0;
    for (int y = std::max(0, b.y); y < std::min(p.h, b.y + b.h); ++y)
        for (int x = std::max(0, b.x); x < std::min(p.w, b.x + b.w); ++x) {
            const uint32_t c = p.at(x, y);
            auto near = [&](int shift) {
                return std::abs(int((c >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= tolerance;
            };
            n += near(16) && near(8) && near(0);
        }
    return n;
}

class FieldByHand : public DesktopGame {
protected:
    std::vector<HeroMark> Heroes() const {
        std::vector<HeroMark> out;
        json l = Layout();
        if (l.is_null()) return out;
        for (const auto& e : l["elements"]) {
            const std::string name = e.value("name", "");
            if (name.rfind("FieldHero:", 0) != 0) continue;
            HeroMark m;
            std::stringstream parts(name.substr(10));
            std::string level;
            std::getline(parts, m.kind, ':');
            std::getline(parts, level, ':');
            std::getline(parts, m.side, ':');
            m.level = std::atoi(level.c_str());
            m.box = BoxOf(e);
            out.push_back(m);
        }
        return out;
    }
    // The living units of each side on the field: {red, blue}.
    std::pair<int, int> Units() const {
        json l = Layout();
        if (!l.is_null())
            for (const auto& e : l["elements"]) {
                const std::string name = e.value("name", "");
                if (name.rfind("FieldUnits:", 0) != 0) continue;
                const auto colon = name.find(':', 11);
                return {std::atoi(name.substr(11, colon - 11).c_str()),
                        std::atoi(name.substr(colon + 1).c_str())};
            }
        return {0, 0};
    }

    // What the guide asks for now, done as a player does it. False when it asks nothing.
    bool FollowTheGuide() {
        if (auto guide = Element("TutorialCharacter"); guide && Element("TapToContinue")) {
            Click(BoxOf(*guide));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return true;
        }
        auto cut = Element("TutorialCutout");
        if (!cut || BoxOf(*cut).w <= 0) return false;
        const Box lit = BoxOf(*cut);
        if (Pressable("ButtonBuy") &&
            Inside(lit, BoxOf(*Element("ButtonBuy")).cx(), BoxOf(*Element("ButtonBuy")).cy())) {
            Click("ButtonBuy");
            return true;
        }
        if (Cards().empty()) return false;
        return DoWhatTheLitBoardAsks(lit);
    }

    fs::path ShotsDir() const {
        const char* env = std::getenv("QB_SHOTS_DIR");
        fs::path d = env && *env ? fs::path(env) : dir;
        fs::create_directories(d);
        return d;
    }
    void Keep(const Picture& p, const std::string& name) const {
        const fs::path file = ShotsDir() / name;
        EXPECT_TRUE(p.SavePng(file.string())) << file;
        std::cout << "picture: " << file.string() << "\n";
    }

    // How many of the heroes the layout marks show their own colour inside their mark: a
    // twentieth of the token's box at least (a triangle or a diamond fills half the box or less,
    // the picture and the rim take much of that, and a hit flash or frost tints it a moment).
    size_t HeroesInTheirColour(const Picture& shot, const std::vector<HeroMark>& heroes) const {
        const json faces =
            json::parse(std::ifstream(fs::path(QB_TEST_SOURCE_DIR) / "data/Presentation/HeroCards.json"));
        size_t n = 0;
        for (const HeroMark& h : heroes) {
            EXPECT_TRUE(faces["heroes"].contains(h.kind)) << h.kind;
            EXPECT_GE(h.level, 1) << h.kind;
            const std::string hex = faces["heroes"].value(h.kind, json::object()).value("color", "#000000");
            const auto rgb = uint32_t(std::strtoul(hex.c_str() + 1, nullptr, 16));
            // The colour as it is, and as a hit's flash lightens it.
            auto flashed = [rgb](int shift) {
                const int v = int((rgb >> shift) & 0xff);
                return uint32_t(v + (255 - v) * 35 / 100) << shift;
            };
            const uint32_t lit = flashed(16) | flashed(8) | flashed(0);
            if (PixelsNear(shot, h.box, rgb, 40) + PixelsNear(shot, h.box, lit, 30) > h.box.w * h.box.h / 20)
                ++n;
        }
        return n;
    }
};

TEST_F(FieldByHand, TheHeroSentInTheFirstGuidedBattleStandsInItsColourWithItsLevel) {
    StartGame();
    ASSERT_TRUE(WaitForScreen("Battle", 60)) << Log();
    // Follow the guide by hand until our hero stands on the field.
    const auto end = Clock::now() + std::chrono::seconds(120);
    std::vector<HeroMark> ours;
    while (Clock::now() < end) {
        ASSERT_TRUE(game->Running()) << Log();
        ours.clear();
        for (const HeroMark& h : Heroes())
            if (h.side == "blue") ours.push_back(h);
        if (!ours.empty() && !Element("TapToContinue")) break;
        if (FollowTheGuide()) continue;
        // A step the guide only shows with its finger: merge the pair, then send the card.
        if (auto pair = Pair()) {
            DragOnto(pair->first, BoxOf(pair->second).cx(), BoxOf(pair->second).cy());
        } else if (!Cards().empty() && Element("TutorialFinger")) {
            auto drop = Element("FieldDropPoint");
            auto [x, y] = OurField();
            if (drop) x = BoxOf(*drop).cx(), y = BoxOf(*drop).cy();
            DragOnto(Cards().front(), x, y);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ASSERT_FALSE(ours.empty()) << "no hero of ours on the field";
    // The guide hands the player a level 2 hero to send.
    EXPECT_EQ(ours.front().level, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const Picture shot = Shot();
    ASSERT_EQ(shot.w, 540);
    ASSERT_EQ(shot.h, 960);
    Keep(shot, "first_guided_battle.png");
    ours.clear();
    for (const HeroMark& h : Heroes())
        if (h.side == "blue") ours.push_back(h);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(HeroesInTheirColour(shot, ours), ours.size())
        << ours.front().kind << " does not wear its colour";
    // Larger than a wave unit: a hero's token is at least 30 pixels across at this size.
    EXPECT_GE(ours.front().box.w, 30);
    // Our gates stay in the picture, above the board: their health bar shows there.
    const Box board = BoxOf(*Element("Board"));
    EXPECT_GT(PixelsNear(shot, {0, board.y - 200, 540, 200}, 0x50a0ff, 12), 300)
        << "our castle is out of sight";
}

TEST_F(FieldByHand, AFreeBattleOfTwentyUnitsASideShowsEachHerosKindAndLevel) {
    if (!std::getenv("QB_FIELD_SHOTS")) GTEST_SKIP() << "set QB_FIELD_SHOTS to play the crowded battle";
    // A data copy whose waves are three times as big and come twice as often, with mana to spare.
    const fs::path data = dir / "data";
    fs::copy(fs::path(QB_TEST_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
    auto edit = [&](const std::string& file, const std::function<void(json&)>& change) {
        json j = json::parse(std::ifstream(data / file));
        change(j);
        std::ofstream(data / file) << j.dump(2);
    };
    edit("Options/Battle/GameOptions.json", [](json& g) {
        for (const char* side : {"waveRed", "waveBlue"}) {
            json wave = g[side];
            for (int i = 0; i < 2; ++i)
                for (const auto& u : wave) g[side].push_back(u);
        }
        g["startManaCount"] = 1500;
        g["manaPerTime"] = 20;
    });
    edit("Scenes/Battle.json", [](json& s) {
        s["respawnTime"] = 6;
        s["unitSpawnTime"] = 0.3;
    });
    MakeProfilePastTheTutorial();
    StartGame({"--data", data.string()});
    ASSERT_TRUE(WaitFor([&] { return Screen() == "Meta" && Pressable("Fight"); }, 90)) << Log();
    Click("Fight");
    ASSERT_TRUE(WaitForScreen("Battle", 60)) << Log();
    // Buy, merge and send heroes by hand until twenty units a side fight.
    const auto end = Clock::now() + std::chrono::seconds(150);
    while (Clock::now() < end && Screen() == "Battle") {
        auto [red, blue] = Units();
        if (red >= 20 && blue >= 20 && Heroes().size() >= 6) break;
        if (auto pair = Pair()) {
            DragOnto(pair->first, BoxOf(pair->second).cx(), BoxOf(pair->second).cy());
        } else if (Pressable("ButtonBuy") && Cards().size() < 4) {
            Click("ButtonBuy");
        } else if (!Cards().empty()) {
            auto [x, y] = OurField();
            DragOnto(Cards().front(), x + int(Cards().size() % 3) * 60 - 60, y);
        }
    }
    // A moment for the last card to settle back on the board.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    auto [red, blue] = Units();
    ASSERT_GE(red, 20);
    ASSERT_GE(blue, 20);
    const Picture shot = Shot();
    Keep(shot, "free_battle_crowd.png");
    const auto heroes = Heroes();
    ASSERT_GE(heroes.size(), 6u);
    // In a crowd a nearer unit may stand over part of a hero; most still show their colour.
    EXPECT_GE(HeroesInTheirColour(shot, heroes) * 4, heroes.size() * 3);
}

}  // namespace
}  // namespace qb::desktop
