// A battle played by hand in a real window with --record, at two window sizes, replays headless
// to the same final state: what the window records are commands at slots and field points, not
// the pixels of the screen it was played on.
#include <cstdio>

#include "desktop_fixture.h"

namespace qb::desktop {
namespace {

class RecordInAWindow : public DesktopGame {
protected:
    void Buy() {
        const size_t cards = Cards().size();
        ASSERT_TRUE(WaitFor([&] { return Pressable("ButtonBuy"); }, 90)) << "the mana never allows a hero\n"
                                                                         << Log();
        Click("ButtonBuy");
        ASSERT_TRUE(WaitFor([&] { return Cards().size() > cards; }, 15))
            << "the bought hero is not on the board";
    }

    // The replay command's output and exit code.
    std::pair<int, std::string> Replay(const fs::path& record) const {
        std::string out;
        const std::string cmd = bin.string() + " replay " + record.string() + " 2>&1";
        int rc = -1;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p)) out += buf;
            rc = pclose(p);
        }
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
    }
};

TEST_F(RecordInAWindow, ABattlePlayedByHandReplaysHeadlessToTheSameHashAtAnyWindowSize) {
    struct Size {
        int w, h;
    };
    for (Size size : {Size{540, 960}, Size{720, 1280}}) {
        const std::string name = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(name);
        const fs::path record = dir / ("battle_" + name + ".json");
        StartGame({"--battle", "--seed", "7", "--window-size", name, "--record", record.string()});
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitFor([&] { return Element("ButtonBuy") && !Element("StartScreen"); }, 60)) << Log();
        ASSERT_EQ(Shot().w, size.w);

        // A few heroes, a merge when two match, and a release onto our half of the field.
        for (int i = 0; i < 3; ++i) {
            Buy();
            if (HasFatalFailure()) return;
        }
        auto cards = Cards();
        for (size_t i = 0; i < cards.size(); ++i)
            for (size_t j = i + 1; j < cards.size(); ++j)
                if (cards[i].value("sprite", "") == cards[j].value("sprite", "")) {
                    const size_t before = cards.size();
                    Drag(BoxOf(cards[i]).cx(), BoxOf(cards[i]).cy(), BoxOf(cards[j]).cx(),
                         BoxOf(cards[j]).cy());
                    ASSERT_TRUE(WaitFor([&] { return Cards().size() == before - 1; }, 10)) << "no merge";
                    i = j = cards.size();
                }
        const Box field = BoxOf(*Element("Field"));
        const Box board = BoxOf(*Element("Board"));
        const size_t beforeRelease = Cards().size();
        const Box card = BoxOf(Cards().front());
        const int fieldBottom = std::min(field.y + field.h, board.y);
        Drag(card.cx(), card.cy(), field.cx() - field.w / 5, field.y + (fieldBottom - field.y) * 3 / 4);
        ASSERT_TRUE(WaitFor([&] { return Cards().size() == beforeRelease - 1; }, 10)) << "no release";
        // Let the released hero walk a while, then close the window in the middle of the battle.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        CloseWindow();
        ASSERT_EQ(game->Wait(30), std::optional<int>(0)) << Log();

        std::ifstream in(record);
        const json j = json::parse(in, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << "no record written: " << Log();
        EXPECT_EQ(j.value("version", 0), 3);
        EXPECT_GT(j.value("maxFrames", 0), 0) << "a battle left in the middle replays as far as it went";
        std::vector<std::string> kinds;
        for (const auto& c : j["commands"]) kinds.push_back(c[1].get<std::string>());
        EXPECT_GE(std::count(kinds.begin(), kinds.end(), "buy"), 3);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "release"), 1);

        auto [rc, out] = Replay(record);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("stateHash " + j.value("stateHash", std::string("?"))), std::string::npos) << out;
        game.reset();
    }
}

}  // namespace
}  // namespace qb::desktop
