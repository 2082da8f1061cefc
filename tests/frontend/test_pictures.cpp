// What a battle looks like, read back from the pixels the software renderer drew: every hero
// kind is told apart by its picture, heroes from wave units by their gold rim, the sides by
// colour in a crowd, and a long name keeps clear of its neighbours.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/spawner.h"
#include "battle/unit.h"
#include "battle/wave_manager.h"
#include "config/meta_data.h"
#include "config/presentation_data.h"
#include "engine/assets.h"
#include "frontend/icons.h"
#include "frontend/painter.h"
#include "frontend_fixture.h"

using namespace qb;
using qb::fronttest::BattleViewFixture;
using qb::fronttest::ShippedData;

namespace {

// The icon set is fetched by scripts/setup.sh; the test script insists on it (QB_REQUIRE_ICONS),
// a bare ctest in a fresh checkout only says it is missing.
#define REQUIRE_ICON_SET()                                                                                  \
    do {                                                                                                    \
        if (frontend::IconSet::Shared().empty()) {                                                          \
            if (std::getenv("QB_REQUIRE_ICONS")) FAIL() << "the icon set is missing: run scripts/setup.sh"; \
            GTEST_SKIP() << "the icon set is missing: run scripts/setup.sh";                                \
        }                                                                                                   \
    } while (0)

// A software renderer drawing into memory, with the game's font.
struct Frame {
    // The renderer draws straight into this surface's memory, which is why At can read a pixel
    // without asking the renderer.
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<frontend::Painter> painter;
    // The font check is an EXPECT because the fatal ASSERT forms return from the function and
    // cannot be used in a constructor.
    Frame(int w, int h) {
        // The fixed format of 32 bits a pixel is what At relies on when it steps four bytes per
        // column.
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        painter = std::make_unique<frontend::Painter>(renderer);
        std::string error;
        EXPECT_TRUE(painter->LoadFont(&error)) << error;
    }
    // The order matters: the painter works with the renderer, and the renderer draws into the
    // surface, so each goes before what it stands on.
    ~Frame() {
        painter.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    // Coordinates outside the picture are moved to the nearest edge, so a patch hanging over the
    // border reads border pixels and not foreign memory. In a frame 540 wide, x = -3 reads column
    // 0 and x = 540 reads column 539.
    SDL_Color At(int x, int y) const {
        x = std::clamp(x, 0, surface->w - 1);
        y = std::clamp(y, 0, surface->h - 1);
        // Rows are pitch bytes apart, which may be more than four times the width, so the row step
        // must not be worked out from w.
        uint32_t px =
            *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4);
        SDL_Color c{};
        SDL_GetRGB(px, surface->format, &c.r, &c.g, &c.b);
        return c;
    }
    // Counts the pixels of a box for which pred holds; the right and bottom ends are not included.
    // Parts outside the picture count the border pixel again, because At clamps.
    template <typename Pred>
    int Count(int x0, int y0, int w, int h, Pred pred) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += pred(At(x, y)) ? 1 : 0;
        return n;
    }
};

// The test compares channels with each other, so lighter and darker blues both pass. (40, 90, 200)
// passes, since 200 is above both 40 + 70 and 90 + 20; a grey has equal channels and fails.
bool Blue(SDL_Color c) {
    return c.b > c.r + 70 && c.b > c.g + 20;
}
// The wide margin over green helps to keep gold out: (230, 180, 60) is far above its blue, but 230
// is not above 180 + 60.
bool Red(SDL_Color c) {
    return c.r > c.b + 70 && c.r > c.g + 60;
}
// Fixed limits are used here because the rim has to be bright. White fails on its blue channel,
// and a pure red fails on its green.
bool Gold(SDL_Color c) {
    return c.r > 200 && c.g > 160 && c.b < 120;
}

// Gives each test a running battle with an emptied field, so the units in a picture are those the
// test put there.
struct PictureTest : BattleViewFixture {
    void SetUp() override {
        tutorialFinished = false;  // no pre-match panel over the field
        Start();
        // The scene exists only after Start, so the wait is set here; at this length no wave walks
        // into a test's picture.
        scene->waveManager->respawnTime = 1e9f;
        // Nothing of the opening frames stays on the field.
        for (engine::GameObject* go : scene->world.FindWithTag("Unit")) go->SetActive(false);
    }
    // Spawns a unit from the shipped templates. An unknown name fails the test and gives null.
    engine::GameObject* Put(const std::string& templ, Team team, engine::Vec3 at) {
        const ObjectTemplate* t = ShippedData().templates.Find(templ);
        EXPECT_NE(t, nullptr) << templ;
        if (!t) return nullptr;
        return SpawnTemplate(scene->ctx, scene->world, *t, at, 0, scene->ctx.unitsRoot, team);
    }
    // The field alone, as the window paints it.
    void DrawField(Frame& f) {
        // The black ground wipes the drawing before, and black is neither Blue, Red nor Gold, so
        // bare ground adds nothing to a count.
        f.painter->Clear({0, 0, 0, 255});
        field.Draw(*f.painter, *scene, view->presenter(), {});
        // At reads the surface directly, so whatever the painter still holds back has to be drawn
        // before the caller looks.
        f.painter->Flush();
    }
    // Kept as a member so that a test can change its settings, such as usePictures, between two
    // draws.
    frontend::ScenePainter field;
};

// The pixels around a unit's token standing at a field point.
std::vector<SDL_Color> Patch(const Frame& f, engine::ui::Vec2 at, int half) {
    // The square is 2 * half on a side, with its lower edge at the field point, because the token
    // stands above it. With half = 22 and the point (270, 330) it covers x 248 to 291 and y 286 to
    // 329, 1936 pixels.
    std::vector<SDL_Color> out;
    for (int y = int(at.y) - 2 * half; y < int(at.y); ++y)
        for (int x = int(at.x) - half; x < int(at.x) + half; ++x) out.push_back(f.At(x, y));
    return out;
}

// A pixel counts as different when its three channel distances add up to more than 90. (200, 40,
// 40) against (160, 40, 40) gives 40 and is taken as equal; against (100, 60, 40) it gives 120 and
// counts.
int Differing(const std::vector<SDL_Color>& a, const std::vector<SDL_Color>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b) > 90 ? 1 : 0;
    return n;
}

TEST(Pictures, EveryPictureTheDataNamesIsInTheSetAndNoTwoHeroKindsShareOne) {
    REQUIRE_ICON_SET();
    const PicturesOptions& p = frontend::Presentation().pictures;
    // A kind left out of the data would go unseen by the loop below, which visits just the entries
    // that exist; the size shows the gap.
    ASSERT_EQ(int(p.heroes.size()), EnumNames<Heroes>::count);
    std::map<std::string, Heroes> seen;
    for (const auto& [kind, icon] : p.heroes) {
        EXPECT_TRUE(frontend::IconSet::Shared().Has(icon)) << EnumName(kind) << ": " << icon;
        // The map is keyed by icon, so a second kind with the same icon is not added and it still
        // holds the first one, for the message.
        auto [it, fresh] = seen.emplace(icon, kind);
        EXPECT_TRUE(fresh) << EnumName(kind) << " and " << EnumName(it->second) << " share " << icon;
    }
    // These tables need icons that exist, but unlike the heroes they may share them.
    for (const auto* m : {&p.units, &p.structures, &p.projectiles, &p.ui})
        for (const auto& [use, icon] : *m)
            EXPECT_TRUE(frontend::IconSet::Shared().Has(icon)) << use << ": " << icon;
}

// The chest table and the currencies name their pictures by asset path; each has an icon of the
// set, so no chest, pack or price shows as a bare shape.
TEST(Pictures, EveryChestPackAndPricePictureTheMetaDataNamesHasAnIcon) {
    REQUIRE_ICON_SET();
    // The data is read from the source tree, so this checks the shipped tables and not a fixture.
    engine::AssetProvider assets(std::filesystem::path(QB_TEST_SOURCE_DIR) / "data");
    DataErrors errors;
    auto meta = LoadMetaData(assets, errors);
    ASSERT_TRUE(meta) << errors.size() << " data errors";
    std::vector<std::string> named;
    // Each chest gives three paths: closed, opened and the item shown for it.
    for (const auto& box : meta->chests.lootboxes.lootboxesList)
        for (const auto* path : {&box.closedSprite, &box.openedSprite, &box.itemTemplate})
            named.push_back(*path);
    for (const auto& view : meta->metaResourcesOptions.currenciesViewList) {
        named.push_back(view.sprite_price);
        for (const auto& drop : view.sprite_drop) named.push_back(drop.sprite_drop);
    }
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(named.empty());
    const auto& sprites = frontend::Presentation().pictures.sprites;
    for (const auto& path : named) {
        auto it = sprites.find(path);
        // This must be fatal, because the next line reads through the iterator.
        ASSERT_NE(it, sprites.end()) << "no picture for " << path;
        EXPECT_TRUE(frontend::IconSet::Shared().Has(it->second.icon)) << path << ": " << it->second.icon;
    }
}

TEST(Pictures, AnIconRendersInItsColourAndAnUnknownOneIsNull) {
    REQUIRE_ICON_SET();
    Frame f(64, 64);
    frontend::IconCache& icons = f.painter->icons();
    EXPECT_EQ(icons.Get("no-such-icon-here", {255, 255, 255, 255}, 32), nullptr);
    SDL_Texture* t = icons.Get("broadsword", {255, 0, 0, 255}, 48);
    ASSERT_NE(t, nullptr);
    f.painter->Clear({0, 0, 0, 255});
    f.painter->Image(t, 32, 32);
    // Edge pixels blended into the black may be too dark to count, (60, 0, 0) for one, so the
    // limit asks for a solid part of the 4096 pixels and not for an exact area.
    EXPECT_GT(f.Count(0, 0, 64, 64, Red), 150);
    EXPECT_EQ(f.Count(0, 0, 64, 64, Blue), 0);
    // The same request is the same texture.
    EXPECT_EQ(icons.Get("broadsword", {255, 0, 0, 255}, 48), t);
}

// In a window scaled up to twice the screen's pixels an icon is made at twice the pixels, not
// stretched, and still covers the screen units it was asked for.
TEST(Pictures, AnIconIsMadeAtTheWindowsPixelsAndShownAtItsScreenSize) {
    REQUIRE_ICON_SET();
    Frame f(128, 128);
    SDL_RenderSetLogicalSize(f.renderer, 64, 64);
    f.painter->SetPixelScale(2);
    frontend::IconCache& icons = f.painter->icons();
    SDL_Texture* t = icons.Get("broadsword", {255, 0, 0, 255}, 48);
    ASSERT_NE(t, nullptr);
    int w = 0, h = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 96);
    f.painter->Clear({0, 0, 0, 255});
    f.painter->Image(t, 32, 32);
    f.painter->Flush();
    // The 48 units around the middle are the middle 96 pixels; nothing lands outside them.
    EXPECT_GT(f.Count(16, 16, 96, 96, Red), 600);
    EXPECT_EQ(f.Count(0, 0, 128, 16, Red) + f.Count(0, 112, 128, 16, Red), 0);
}

// A ground ring is the disc with its middle cut out: the middle shows what is under it.
TEST(Pictures, ARingHasAnOpenMiddleAndADiscHasNone) {
    Frame f(64, 64);
    frontend::IconCache& icons = f.painter->icons();
    SDL_Texture* ring = icons.Ellipse({255, 0, 0, 255}, 24, 12, 0.6f);
    SDL_Texture* disc = icons.Ellipse({255, 0, 0, 255}, 24, 12);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(disc, ring);
    struct Case {
        SDL_Texture* texture;
        bool middle;
    };
    for (const Case& c : {Case{ring, false}, Case{disc, true}}) {
        f.painter->Clear({0, 0, 0, 255});
        f.painter->Image(c.texture, 32, 32);
        f.painter->Flush();
        EXPECT_EQ(Red(f.At(32, 32)), c.middle);
        EXPECT_TRUE(Red(f.At(32 + 19, 32)));  // on the band, four fifths out
        EXPECT_TRUE(Red(f.At(32, 32 - 10)));
        EXPECT_FALSE(Red(f.At(32 + 27, 32)));  // outside
    }
}

// The cache keeps at most its bound, dropping the least recently used, and a picture asked for
// again while kept is the same picture.
TEST(Pictures, TheIconCacheKeepsItsBoundAndTheRecentlyUsed) {
    Frame f(64, 64);
    frontend::IconCache icons(f.renderer, &frontend::IconSet::Shared(), 3);
    SDL_Texture* first = icons.Ellipse({255, 0, 0, 255}, 4, 4);
    for (int r = 5; r < 12; ++r) {
        ASSERT_NE(icons.Ellipse({255, 0, 0, 255}, r, r), nullptr);
        EXPECT_EQ(icons.Ellipse({255, 0, 0, 255}, 4, 4), first) << "the one in use was dropped";
        EXPECT_LE(icons.cached(), 3u);
    }
    SDL_Texture* ring = icons.Ellipse({255, 0, 0, 255}, 11, 11, 0.5f);
    EXPECT_NE(ring, icons.Ellipse({255, 0, 0, 255}, 11, 11));
    EXPECT_EQ(icons.Ellipse({255, 0, 0, 255}, 11, 11, 0.5f), ring);
    EXPECT_EQ(icons.cached(), 3u);
}

// Three kinds of bad content are tried: text that is not JSON, JSON without icons, and an icon
// table with nothing in it. The last is valid JSON and still has to be refused.
TEST(Pictures, ABrokenSetLoadsNothingAndSaysWhy) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string dir = ::testing::TempDir();
    for (const Case& k : {Case{"not json", "{ icons"}, Case{"no icons", "{\"prefix\": \"x\"}"},
                          Case{"empty", "{\"icons\": {}}"}}) {
        // The case names contain spaces, so their hash goes into the file name and gives each case
        // its own file.
        const std::string file = dir + "/icons_" + std::to_string(std::hash<std::string>{}(k.name)) + ".json";
        std::FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(k.text.c_str(), out);
        // Closing writes out the buffered text; Load would otherwise find an empty file.
        std::fclose(out);
        frontend::IconSet set;
        std::string error;
        EXPECT_FALSE(set.Load(file, &error)) << k.name;
        EXPECT_TRUE(set.empty()) << k.name;
        // The error has to name the file, so that a user knows which one to look at.
        EXPECT_NE(error.find(file), std::string::npos) << k.name << ": " << error;
    }
    frontend::IconSet set;
    std::string error;
    // A missing file gets its own message, different from a file that was read but is no use.
    EXPECT_FALSE(set.Load(dir + "/nowhere/icons.json", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// Draws the hero kinds one after another on the same spot and compares each pair of patches, so a
// likeness between any two is found.
TEST_F(PictureTest, EachHeroKindIsDrawnDifferently) {
    REQUIRE_ICON_SET();
    Frame f(540, 660);
    const engine::Vec3 spot{0, 0, -3};
    auto screen = scene->ctx.camera.WorldToScreen(spot);
    ASSERT_TRUE(screen);
    std::vector<std::vector<SDL_Color>> patches;
    for (int i = 0; i < EnumNames<Heroes>::count; ++i) {
        // Template names are the kind plus the side, as in PyromanBlue. All are blue, so the
        // side's colour cannot be what makes two patches differ.
        engine::GameObject* hero = Put(std::string(EnumNames<Heroes>::names[i]) + "Blue", Team::blue, spot);
        ASSERT_NE(hero, nullptr);
        DrawField(f);
        patches.push_back(Patch(f, {screen->x, screen->y}, 22));
        // Hidden before the next round, or the next hero would be drawn together with this one on
        // the same spot.
        hero->SetActive(false);
    }
    for (size_t a = 0; a < patches.size(); ++a)
        for (size_t b = a + 1; b < patches.size(); ++b)
            EXPECT_GT(Differing(patches[a], patches[b]), 60)
                << EnumNames<Heroes>::names[a] << " looks like " << EnumNames<Heroes>::names[b];
}

TEST_F(PictureTest, HeroesStandOutFromWaveUnitsByTheirGoldRim) {
    REQUIRE_ICON_SET();
    Frame f(540, 660);
    struct Case {
        const char* templ;
        bool hero;
    };
    const engine::Vec3 spot{0, 0, -3};
    auto screen = scene->ctx.camera.WorldToScreen(spot);
    ASSERT_TRUE(screen);
    // Both groups have a blue and a red unit, so the rim is shown to depend on being a hero and
    // not on the side.
    for (Case k : {Case{"TankBlue", true}, Case{"PeasantRed", true}, Case{"SwordsmanBlue", false},
                   Case{"ArcherRed", false}}) {
        engine::GameObject* go =
            Put(k.templ, std::string(k.templ).ends_with("Red") ? Team::red : Team::blue, spot);
        DrawField(f);
        // The box is 60 wide and runs from 60 pixels above the field point to 10 below it, enough
        // to take in the token and its rim.
        const int gold = f.Count(int(screen->x) - 30, int(screen->y) - 60, 60, 70, Gold);
        if (k.hero)
            EXPECT_GT(gold, 40) << k.templ;
        else
            EXPECT_EQ(gold, 0) << k.templ;
        go->SetActive(false);
    }
}

TEST_F(PictureTest, TheSidesReadByColourInADenseCrowd) {
    const char* kinds[] = {"Swordsman", "Archer", "Tank", "Ranger", "Pyroman", "Freezer"};
    // Sixty a side packed into each half, heroes and wave units mixed.
    for (Team team : {Team::blue, Team::red})
        for (int i = 0; i < 60; ++i) {
            // A grid of twelve columns from x = -6 to 6 and five rows from z = 1.5 to 5.5. For i =
            // 17 the column is 5 and the row 1, which gives x of about -0.55 and z = 2.5; blue
            // gets the negative z.
            const float x = -6 + 12 * float(i % 12) / 11, z = 1.5f + 4.0f * float(i / 12) / 4;
            Put(std::string(kinds[i % 6]) + (team == Team::blue ? "Blue" : "Red"), team,
                {x, 0, team == Team::blue ? -z : z});
        }
    Frame f(540, 660);
    // The plain shapes have to tell the sides apart as well, since they are what is drawn with
    // pictures switched off.
    for (bool pictures : {true, false}) {
        SCOPED_TRACE(pictures ? "with pictures" : "plain shapes");
        field.usePictures = pictures;
        DrawField(f);
        // Each crowd's part of the screen, castles left out.
        auto near = scene->ctx.camera.WorldToScreen({0, 0, -3.5f});
        auto far = scene->ctx.camera.WorldToScreen({0, 0, 3.5f});
        ASSERT_TRUE(near && far);
        // Each strip is 420 by 60 pixels, centred on the height where z = -3.5 or 3.5 lands on the
        // screen.
        const int bx = 60, bw = 420, bh = 60;
        const int blueInBlue = f.Count(bx, int(near->y) - bh / 2, bw, bh, Blue);
        const int redInBlue = f.Count(bx, int(near->y) - bh / 2, bw, bh, Red);
        const int redInRed = f.Count(bx, int(far->y) - bh / 2, bw, bh, Red);
        const int blueInRed = f.Count(bx, int(far->y) - bh / 2, bw, bh, Blue);
        // The fixed minimum is needed beside the ratio: a single blue pixel against no red would
        // pass the ratio alone.
        EXPECT_GT(blueInBlue, 2000);
        EXPECT_GT(redInRed, 1000);
        // With 2400 blue pixels, 299 red ones are still accepted and 300 are not. Some of the
        // other colour is allowed, because a token is not painted in its side's colour alone.
        EXPECT_GT(blueInBlue, 8 * redInBlue);
        EXPECT_GT(redInRed, 8 * blueInRed);
    }
}

struct NameHud : BattleViewFixture, ::testing::WithParamInterface<const char*> {
    void SetUp() override {
        playerName = GetParam();
        Start();
    }
};

// The longest name the generator makes shows whole at its size; a far longer one keeps clear
// of "VS" and the rival's name, drawn smaller and then cut with an ellipsis.
TEST_P(NameHud, ThePlayersNameKeepsClearOfVersusAndShowsWholeWhenItFits) {
    Frame f(540, 960);
    view->Draw(*f.painter);
    auto* name = static_cast<engine::ui::Text*>(view->hud().startScreen->FindChild("PlayerName"));
    auto* versus = view->hud().startScreen->FindChild("Versus");
    auto* enemy = view->hud().startScreen->FindChild("EnemyName");
    ASSERT_TRUE(name && versus && enemy);
    EXPECT_EQ(name->text, playerName);
    const engine::ui::Rect box = name->rect();
    for (const engine::ui::Element* other : {versus, enemy}) {
        const engine::ui::Rect r = other->rect();
        const bool apart =
            box.x + box.w <= r.x || r.x + r.w <= box.x || box.y + box.h <= r.y || r.y + r.h <= box.y;
        EXPECT_TRUE(apart) << "the name's box reaches into " << other->name;
    }
    const frontend::Painter::Fitted& shown =
        f.painter->Fit(name->text, int(name->fontSize), name->bold, box.w + 2);
    EXPECT_LE(f.painter->Measure(shown.text, shown.size, true).x, int(box.w) + 2);
    if (playerName.size() <= 25) {
        EXPECT_EQ(shown.text, playerName);
        EXPECT_EQ(shown.size, int(name->fontSize));
    } else {
        EXPECT_TRUE(shown.size < int(name->fontSize) || shown.text.ends_with("...")) << shown.text;
        EXPECT_EQ(shown.text.rfind("Bartholomew", 0), 0u) << shown.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, NameHud,
                         ::testing::Values("Lantern Thistle 99999", "Bartholomew Quillsworth X",
                                           "Bartholomew Quillsworth Xavier of the Long Marsh Road"));

}  // namespace
