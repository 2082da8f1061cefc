/*
 * Parses short text scripts of pointer and key input, feeds them frame by frame into a sink that
 * records each call as a string, and compares the record with what is expected. Parse takes only
 * the text, while Feed also takes the canvas, where "@Name" points find their elements.
 */
#include <gtest/gtest.h>

#include "frontend/script.h"

using frontend::Script;
using Kind = frontend::ScriptCommand::Kind;

namespace {

struct Recorder : frontend::InputSink {
    std::vector<std::string> seen;
    void PointerDown(float x, float y, int) override { seen.push_back("down " + Xy(x, y)); }
    void PointerMove(float x, float y, int) override { seen.push_back("move " + Xy(x, y)); }
    void PointerUp(float x, float y, int) override { seen.push_back("up " + Xy(x, y)); }
    void KeyDown(engine::Key k) override { seen.push_back("key " + std::to_string(int(k))); }
    // The casts drop fractions, so 10.9 reads as 10; points in these tests are whole numbers.
    static std::string Xy(float x, float y) { return std::to_string(int(x)) + "," + std::to_string(int(y)); }
};

TEST(Script, BadLinesAreNamed) {
    struct Case {
        const char* text;
        const char* error;  // empty: parses
    };
    const Case cases[] = {
        {"# only a comment\n\n   \n", ""},
        {"10 press 1 2\n11 move 3 4 # trailing comment\n12 release 3 4\n", ""},
        {"5 click @ButtonBuy\n6 key Space\n7 drag @Card 200 300 10\n", ""},
        {"press 1 2\n", "line 1: expected a frame number"},
        {"1 press 1\n", "line 1: expected a point"},
        {"1 jump 1 2\n", "line 1: unknown command \"jump\""},
        {"\n1 key Q\n", "line 2: expected a key name"},
        {"1 drag 0 0 10 10 0\n", "line 1: expected: drag"},
        {"-3 key M\n", "line 1: the frame cannot be negative"},
        {"1 click 1 2 3\n", "line 1: unexpected \"3\""},
    };
    for (const Case& k : cases) {
        Script s;
        std::string error;
        bool ok = s.Parse(k.text, &error);
        EXPECT_EQ(ok, *k.error == 0) << k.text << " -> " << error;
        if (*k.error) {
            // rfind from position 0 matches only at the start, so a case may give just the
            // beginning of a message.
            EXPECT_EQ(error.rfind(k.error, 0), 0u) << error;
        }
    }
}

TEST(Script, CommandsRunAtTheirFrameInFileOrder) {
    Script s;
    // The key and the drag share frame 2 and must keep their file order, while the click on the
    // second line still comes first, at frame 0.
    ASSERT_TRUE(s.Parse("2 key M\n0 click 10 20\n2 drag 0 0 40 80 4\n", nullptr));
    engine::ui::Canvas canvas(100, 100);
    Recorder r;
    s.Feed(0, r, canvas);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"down 10,20", "up 10,20"}));
    r.seen.clear();
    s.Feed(1, r, canvas);
    EXPECT_TRUE(r.seen.empty());
    s.Feed(2, r, canvas);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"key " + std::to_string(int(engine::Key::M)), "down 0,0"}));
    r.seen.clear();
    // The drag covers 40,80 in 4 frames, so each adds 10,20: frame 3 moves to 10,20, frame 5 to
    // 30,60, and frame 6 releases at 40,80 without a move.
    for (int f = 3; f <= 6; ++f) s.Feed(f, r, canvas);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"move 10,20", "move 20,40", "move 30,60", "up 40,80"}));
    EXPECT_TRUE(s.Done());
}

TEST(Script, NamedPointsAreTheElementsCentres) {
    engine::ui::Canvas canvas(200, 200);
    canvas.root().Add("ButtonBuy")->Place(0, 0, 20, 20, 50, 60);
    Script s;
    // Parsing knows no elements, so the missing name passes here and is reported only after Feed,
    // which sends no press for it.
    ASSERT_TRUE(s.Parse("0 click @ButtonBuy\n0 press @Missing\n", nullptr));
    Recorder r;
    s.Feed(0, r, canvas);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"down 50,60", "up 50,60"}));
    ASSERT_EQ(s.unresolved().size(), 1u);
    EXPECT_NE(s.unresolved()[0].find("@Missing"), std::string::npos);
}

}  // namespace
