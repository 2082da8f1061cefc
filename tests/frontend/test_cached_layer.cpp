// A part of the screen kept as a picture (the HUD's empty slots): it shows exactly what painting
// it would, it is painted again only when something in it changed, and a part that cannot be
// copied as it is (a translucent one) is painted every frame instead.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui.h"
#include "frontend/painter.h"
#include "frontend/ui_painter.h"

namespace ui = engine::ui;

namespace {

// One frame of a small screen: a board with a grid of rounded tiles and a label, drawn with the
// grid as a cached part or as a plain element.
class CachedLayer : public ::testing::Test {
protected:
    struct Screen {
        SDL_Surface* surface = nullptr;
        SDL_Renderer* renderer = nullptr;
        std::unique_ptr<frontend::Painter> painter;
        std::unique_ptr<ui::Canvas> canvas;
        ui::Element* grid = nullptr;
        std::vector<ui::Element*> tiles;
        ui::Text* label = nullptr;
        ~Screen() {
            canvas.reset();
            painter.reset();
            if (renderer) SDL_DestroyRenderer(renderer);
            if (surface) SDL_FreeSurface(surface);
        }
        void Draw() {
            painter->Clear({20, 30, 40, 255});
            frontend::DrawUiTree(*painter, *canvas, nullptr);
        }
        std::vector<uint32_t> Pixels() const {
            const auto* p = static_cast<const uint32_t*>(surface->pixels);
            return {p, p + size_t(surface->w) * size_t(surface->h)};
        }
    };
    std::unique_ptr<Screen> Make(bool cached) {
        auto s = std::make_unique<Screen>();
        s->surface = SDL_CreateRGBSurfaceWithFormat(0, 300, 200, 32, SDL_PIXELFORMAT_ARGB8888);
        s->renderer = SDL_CreateSoftwareRenderer(s->surface);
        s->painter = std::make_unique<frontend::Painter>(s->renderer);
        std::string error;
        EXPECT_TRUE(s->painter->LoadFont(&error)) << error;
        s->canvas = std::make_unique<ui::Canvas>(300, 200);
        auto* board = s->canvas->root().Add("Board");
        board->Stretch();
        board->color = ui::Color::Hex(0x232a3d);
        s->grid = cached ? board->Add<frontend::CachedElement>("Grid") : board->Add("Grid");
        s->grid->Place(0, 0, 201, 131, 112.5f, 77.25f);  // off the pixel grid on purpose
        s->grid->color = board->color;
        for (int i = 0; i < 6; ++i) {
            auto* tile = s->grid->Add<ui::Image>("Tile" + std::to_string(i));
            tile->Place(0, 0, 58, 58, 35 + float(i % 3) * 66, 35 + float(i / 3) * 64);
            tile->color = ui::Color::Hex(0x343d57);
            tile->cornerRadius = 10;
            s->tiles.push_back(tile);
        }
        s->label = s->grid->Add<ui::Text>("Label");
        s->label->Place(0.5f, 1, 180, 20, 0, -8);
        s->label->text = "Slots";
        s->label->fontSize = 14;
        return s;
    }
};

TEST_F(CachedLayer, ACachedPartShowsWhatPaintingItWouldAndIsPaintedOnlyWhenItChanges) {
    auto cached = Make(true), plain = Make(false);
    // Each change to the grid, made on both screens: after it the picture is painted once more.
    const std::vector<std::pair<const char*, std::function<void(Screen&)>>> changes = {
        {"nothing", [](Screen&) {}},
        {"a tile's colour", [](Screen& s) { s.tiles[2]->color = ui::Color::Hex(0x6080c0); }},
        {"a tile hidden", [](Screen& s) { s.tiles[4]->SetActive(false); }},
        {"a tile moved", [](Screen& s) { s.tiles[0]->Place(0, 0, 58, 58, 45, 40); }},
        {"the label's text", [](Screen& s) { s.label->text = "Empty slots"; }},
        {"the grid moved", [](Screen& s) { s.grid->Place(0, 0, 201, 131, 150, 90); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change(*cached);
        change(*plain);
        const size_t before = cached->painter->layersPainted();
        for (int frame = 0; frame < 3; ++frame) {
            cached->Draw();
            plain->Draw();
            ASSERT_TRUE(cached->Pixels() == plain->Pixels()) << "frame " << frame;
        }
        const size_t painted = cached->painter->layersPainted() - before;
        EXPECT_EQ(painted, std::strcmp(what, "nothing") == 0 && before > 0 ? 0u : 1u);
    }
}

TEST_F(CachedLayer, ATranslucentPartIsPaintedEachFrameInstead) {
    auto cached = Make(true), plain = Make(false);
    for (auto* s : {cached.get(), plain.get()}) s->grid->color = ui::Color::Hex(0x343d57, 0.5f);
    for (int frame = 0; frame < 2; ++frame) {
        cached->Draw();
        plain->Draw();
        ASSERT_TRUE(cached->Pixels() == plain->Pixels());
    }
    EXPECT_EQ(cached->painter->layersPainted(), 0u);
}

// A small picture kept by key (a level badge): copied, it shows what painting it in place would
// (but for the blending of a text's soft edge, which rounds once more);
// it is painted once however often it is shown, and again when the window's pixels per screen
// unit change, at the new size.
TEST_F(CachedLayer, ASpriteShowsWhatPaintingItWouldAndIsPaintedOnceForEachPixelScale) {
    auto direct = Make(false), copied = Make(false);
    auto badge = [](frontend::Painter& p, float cx, float cy) {
        p.Circle(cx, cy, 11, {20, 20, 28, 255}, 12);
        p.Circle(cx, cy, 10, {255, 204, 64, 255}, 12);
        p.Text("7", cx, cy, 13, {40, 30, 0, 255}, frontend::Align::Center, true);
    };
    constexpr int kSide = 25;
    SDL_Texture* first = nullptr;
    for (int frame = 0; frame < 3; ++frame) {
        for (auto* s : {direct.get(), copied.get()}) s->painter->Clear({60, 120, 60, 255});
        badge(*direct->painter, 80.5f, 60.5f);
        frontend::Painter& p = *copied->painter;
        SDL_Texture* t = p.Sprite(42, kSide, kSide, [&] { badge(p, kSide * 0.5f, kSide * 0.5f); });
        ASSERT_NE(t, nullptr);
        if (!first) first = t;
        EXPECT_EQ(t, first);
        p.Image(t, 80.5f, 60.5f);
        direct->painter->Flush();
        p.Flush();
        const auto a = direct->Pixels(), b = copied->Pixels();
        int off = 0;
        for (size_t i = 0; i < a.size(); ++i)
            for (int shift : {0, 8, 16})
                off += std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff)) > 4 ? 1 : 0;
        EXPECT_EQ(off, 0) << "frame " << frame;
    }
    EXPECT_EQ(copied->painter->layersPainted(), 1u);

    // Twice the pixels: a picture twice as wide, painted once more.
    frontend::Painter& p = *copied->painter;
    SDL_RenderSetLogicalSize(copied->renderer, 150, 100);
    p.SetPixelScale(2);
    for (int frame = 0; frame < 2; ++frame) {
        p.Clear({60, 120, 60, 255});
        SDL_Texture* t = p.Sprite(42, kSide, kSide, [&] { badge(p, kSide * 0.5f, kSide * 0.5f); });
        ASSERT_NE(t, nullptr);
        int w = 0, h = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
        EXPECT_EQ(w, 2 * kSide);
        p.Image(t, 40, 30);
        p.Flush();
    }
    EXPECT_EQ(p.layersPainted(), 2u);
    // Shown at its size in screen units: the gold disc fills 20 units across, 40 window pixels.
    const auto px = copied->Pixels();
    auto gold = [&](int x, int y) {
        const uint32_t c = px[size_t(y) * 300 + size_t(x)];
        return ((c >> 16) & 0xff) > 200 && ((c >> 8) & 0xff) > 150 && (c & 0xff) < 120;
    };
    EXPECT_TRUE(gold(80 - 15, 60));
    EXPECT_TRUE(gold(80 + 15, 60));
    EXPECT_FALSE(gold(80 - 26, 60));
    EXPECT_FALSE(gold(80 + 26, 60));
}

}  // namespace
