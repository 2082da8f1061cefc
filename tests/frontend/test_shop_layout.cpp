// The shop as the game lays it out, read from the layout file of `play --open shop` at a few
// window sizes: no two items or offers overlap, nothing inside an item overlaps anything else in
// it or leaves it, and every text reads whole in its box (smaller or on two lines, never cut).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/painter.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

struct Box {
    std::string path;
    int x, y, w, h;
    bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
    bool Inside(const Box& o) const {
        return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << b.path << " (" << b.x << "," << b.y << " " << b.w << "x" << b.h << ")";
}

struct WindowSize {
    int w, h;
};
void PrintTo(const WindowSize& s, std::ostream* out) {
    *out << s.w << "x" << s.h;
}

class ShopLayout : public ::testing::TestWithParam<WindowSize> {
protected:
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    fs::path dir;
    json elements;

    void SetUp() override {
        if (!fs::exists(bin)) GTEST_SKIP() << "build the quillbarrow target first";
        const auto [w, h] = GetParam();
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        // One run of the game per size serves both tests.
        static std::map<std::string, json> laidOut;
        if (auto it = laidOut.find(size); it != laidOut.end()) {
            elements = it->second;
            return;
        }
        // A folder of its own: ctest runs the tests of one size side by side.
        dir = fs::path(QB_TEST_BINARY_DIR) /
              ("shop_layout_" + size + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string cmd = "SDL_AUDIODRIVER=dummy " + bin.string() +
                                " play --headless --services none --open shop --frames 120 --window-size " +
                                size + " --screenshot " + (dir / "shop.png").string() + " --profile-dir " +
                                (dir / "profile").string() + " --layout-file " +
                                (dir / "layout.json").string() + " > " + (dir / "out.txt").string() + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(dir / "layout.json");
        ASSERT_TRUE(in) << "no layout file";
        elements = json::parse(in)["elements"];
        ASSERT_FALSE(Matching(std::regex(".*/ShopItem[0-9]+")).empty()) << "the shop has no items";
        laidOut[size] = elements;
    }

    static Box BoxOf(const json& e) { return {e["path"], e["x"], e["y"], e["w"], e["h"]}; }
    // The shown elements whose path matches, with a size.
    std::vector<Box> Matching(const std::regex& path) const {
        std::vector<Box> out;
        for (const auto& e : elements)
            if (std::regex_match(e["path"].get<std::string>(), path) && e["w"] > 0 && e["h"] > 0)
                out.push_back(BoxOf(e));
        return out;
    }
    // The named elements one level below `parent`.
    std::vector<Box> ChildrenOf(const Box& parent) const {
        std::vector<Box> out;
        const std::string prefix = parent.path + "/";
        for (const auto& e : elements) {
            const std::string p = e["path"];
            if (p.rfind(prefix, 0) == 0 && p.find('/', prefix.size()) == std::string::npos && e["w"] > 0 &&
                e["h"] > 0)
                out.push_back(BoxOf(e));
        }
        return out;
    }
    static void ExpectApart(const std::vector<Box>& boxes) {
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].Overlaps(boxes[j])) << boxes[i] << " overlaps " << boxes[j];
    }
    // Each child inside its parent and clear of its siblings, all the way down.
    void ExpectLaidOutWithin(const Box& parent) const {
        const auto children = ChildrenOf(parent);
        for (const auto& c : children) {
            EXPECT_TRUE(c.Inside(parent)) << c << " leaves " << parent;
            ExpectLaidOutWithin(c);
        }
        // A caption that fills its button is the button's face, not a neighbour.
        std::vector<Box> placed;
        for (const auto& c : children)
            if (c.x != parent.x || c.y != parent.y || c.w != parent.w || c.h != parent.h) placed.push_back(c);
        ExpectApart(placed);
    }
};

TEST_P(ShopLayout, ItemsAndOffersKeepApartAndHoldTheirContents) {
    const std::regex items(".*/(ShopItem|Offer)[0-9]+");
    const auto boxes = Matching(items);
    ExpectApart(boxes);
    for (const auto& b : boxes) ExpectLaidOutWithin(b);
    // The rows of the page: offers, jump buttons, each section's title and items.
    const auto rows = Matching(std::regex(".*/(OffersRow|ShopJumps|Shop(Chests|Gold|Silver|Gems)(Title)?)"));
    EXPECT_EQ(rows.size(), 10u);
    ExpectApart(rows);
}

TEST_P(ShopLayout, EveryTextReadsWholeInItsBox) {
    ASSERT_EQ(SDL_Init(0), 0);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
        frontend::Painter painter(renderer);
        std::string error;
        ASSERT_TRUE(painter.LoadFont(&error)) << error;
        int texts = 0;
        for (const auto& e : elements) {
            const std::string path = e["path"];
            if (path.find("/Shop/") == std::string::npos || !e.contains("text") || e["text"] == "") continue;
            ++texts;
            const std::string text = e["text"];
            const int size = int(std::lround(e["fontSize"].get<double>()));
            const bool bold = e.value("bold", false);
            // As the window draws it: the box plus the two pixels of slack the painter allows.
            const auto& shown =
                painter.FitLines(text, size, bold, e["w"].get<float>() + 2, e["h"].get<float>() + 2);
            std::string joined;
            for (const auto& line : shown.lines) joined += (joined.empty() ? "" : " ") + line;
            EXPECT_EQ(joined, text) << path << " is cut in its " << e["w"] << "x" << e["h"] << " box";
            EXPECT_GE(shown.size, size * 3 / 4) << path;
        }
        EXPECT_GT(texts, 20);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// A day of the game has begun (the in-process services give it its clock), so its free daily
// offer waits: the shop raises its "FREE" badge, above the page and clear of every offer and item.
TEST(ShopFreeBadge, AWaitingFreeOfferShowsItsBadgeClearOfTheOffersAndItems) {
    const fs::path bin = fs::path(QB_TEST_BINARY_DIR) / "quillbarrow";
    if (!fs::exists(bin)) GTEST_SKIP() << "build the quillbarrow target first";
    const fs::path dir = fs::path(QB_TEST_BINARY_DIR) / "shop_free_badge";
    fs::remove_all(dir);
    fs::create_directories(dir);
    json elements;
    auto badge = [&]() -> std::optional<Box> {
        for (const auto& e : elements)
            if (e["name"] == "FreeBadge0" && e["w"] > 0)
                return Box{e["path"], e["x"], e["y"], e["w"], e["h"]};
        return std::nullopt;
    };
    // The clock comes when the services answer; on a loaded machine a short run may end first.
    for (int run = 0; run < 5 && !badge(); ++run) {
        const std::string cmd =
            "SDL_AUDIODRIVER=dummy " + bin.string() +
            " play --headless --open shop --frames 1500 --window-size 540x960 --screenshot " +
            (dir / "shop.png").string() + " --profile-dir " + (dir / "profile").string() + " --layout-file " +
            (dir / "layout.json").string() + " > " + (dir / "out.txt").string() + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(dir / "layout.json");
        ASSERT_TRUE(in) << "no layout file";
        elements = json::parse(in)["elements"];
    }
    const auto shown = badge();
    ASSERT_TRUE(shown) << "no FREE badge on the shop while the free offer waits";
    for (const auto& e : elements) {
        if (e["name"] == "FreeBadge0") {
            EXPECT_EQ(e.value("text", ""), "FREE");
        }
    }
    int checked = 0;
    const std::regex covered(".*/(Offer|ShopItem)[0-9]+(/.*)?|.*/ShopJumps(/.*)?");
    for (const auto& e : elements) {
        const std::string path = e["path"];
        if (!std::regex_match(path, covered) || e["w"] <= 0 || e["h"] <= 0) continue;
        const Box b{path, e["x"], e["y"], e["w"], e["h"]};
        // Only what shows in the window: the page scrolls under the strip.
        if (b.y + b.h <= 0 || b.y >= 960) continue;
        ++checked;
        EXPECT_FALSE(shown->Overlaps(b)) << *shown << " covers " << b;
    }
    EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShopLayout,
                         ::testing::Values(WindowSize{540, 960}, WindowSize{480, 854}, WindowSize{720, 1280}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
