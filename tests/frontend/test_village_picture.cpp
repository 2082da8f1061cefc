// The village as the window paints it: the ground is painted once into its picture and again
// only when a house lands elsewhere, and each worker shows in its house's colour, walking on its
// path and, while it waits inside a building, on that building.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "config/meta_data.h"
#include "frontend/icons.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/village_screen.h"
#include "frontend/painter.h"
#include "frontend/scene_painter.h"
#include "frontend_fixture.h"
#include "meta/core/session.h"
#include "meta/village/board_controller.h"
#include "meta/village/village_workers.h"

namespace {

using qb::BuildingType;
using qb::Faction;

const qb::MetaData& ShippedMeta() {
    static const qb::MetaData data = qb::test::LoadShippedData(&qb::LoadMetaData);
    return data;
}

class VillagePicture : public ::testing::Test {
protected:
    void SetUp() override {
        if (frontend::IconSet::Shared().empty())
            GTEST_SKIP() << "the icon set is missing: run scripts/setup.sh";
        ASSERT_EQ(SDL_Init(0), 0);
        surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        painter = std::make_unique<frontend::Painter>(renderer);
        std::string error;
        ASSERT_TRUE(painter->LoadFont(&error)) << error;

        board = std::make_unique<qb::BoardController>(ShippedMeta().buildingsOptions,
                                                      ShippedMeta().villageLayout);
        ASSERT_TRUE(workers.Build(ShippedMeta().villageLayout));
        board->metaUnitController = &workers;
        board->meta = &session.meta;
        board->serverTimeKnown = [] { return true; };
        session.meta.board = board.get();
        session.tutorial.isTutorialFinished = true;
        // One blue house at the far left corner: its worker walks the long way to the citadel.
        board->StartRebuild({{BuildingType::House_Level_1, Faction::Blue, {2, 12}, {3, 13}, 1, 30}}, {}, 0);
        board->Update(0);
        ASSERT_EQ(board->houses.size(), 1u);
        ASSERT_EQ(workers.workers().size(), 1u);

        shell = std::make_unique<frontend::UIMetaController>(session, qb::fronttest::ShippedData(), 540, 960);
        shell->OnMetaLoaded();
        shell->mainButtons().SwitchOnVillage();
        Frames(120);  // the pages slide into place
        village = static_cast<frontend::VillageScreen*>(shell->screen(qb::CurrentScreen::Village));
        for (const auto& c : board->options().buildingColors)
            if (c.faction == Faction::Blue) blue = frontend::ParseColor(c.material);
    }
    void TearDown() override {
        shell.reset();
        if (board) board->metaUnitController = nullptr;
        painter.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            board->Update(1.0f / 60.0f);
            shell->Refresh(1.0f / 60.0f);
        }
    }
    void Draw() {
        painter->Clear({0, 0, 0, 255});
        shell->Draw(*painter);
        painter->Flush();
    }
    // Pixels near the blue of the house in a box around a screen point.
    int BlueAround(engine::ui::Vec2 c, float half) const {
        int n = 0;
        for (int y = int(c.y - half); y < int(c.y + half); ++y)
            for (int x = int(c.x - half); x < int(c.x + half); ++x) {
                if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) continue;
                const uint32_t px = *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                                 y * surface->pitch + x * 4);
                uint8_t r, g, b;
                SDL_GetRGB(px, surface->format, &r, &g, &b);
                n += std::abs(int(r) - blue.r) + std::abs(int(g) - blue.g) + std::abs(int(b) - blue.b) < 40;
            }
        return n;
    }
    float UnitPixels(engine::Vec3 at) const {
        auto a = village->ScreenOf(at), b = village->ScreenOf({at.x + 1, at.y, at.z});
        return a && b ? std::hypot(b->x - a->x, b->y - a->y) : 0;
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<frontend::Painter> painter;
    qb::Session session;
    qb::MetaUnitController workers;
    std::unique_ptr<qb::BoardController> board;
    std::unique_ptr<frontend::UIMetaController> shell;
    frontend::VillageScreen* village = nullptr;
    frontend::Rgba blue{};
};

TEST_F(VillagePicture, TheGroundIsPaintedOnceAndAgainOnlyWhenAHouseLandsElsewhere) {
    Draw();
    const size_t first = painter->layersPainted();
    for (int i = 0; i < 5; ++i) {
        Frames(20);  // the worker walks, the timers run
        Draw();
    }
    EXPECT_EQ(painter->layersPainted(), first) << "the ground was painted again with nothing moved";
    // The house carried to free ground and set down there.
    const engine::Vec3 from = board->houses[0]->position, to{from.x + 4, 0, from.z};
    ASSERT_EQ(board->Press(from), qb::BoardController::Hit::House);
    Frames(70);
    board->Drag(board->FingerFor(to));
    Draw();
    board->Release(board->FingerFor(to));
    Frames(1);
    ASSERT_NE(board->houses[0]->position.x, from.x);
    Draw();
    EXPECT_GT(painter->layersPainted(), first) << "the path to the moved house is not drawn";
}

TEST_F(VillagePicture, AWorkerShowsWalkingOnItsPathAndWaitingOnTheBuildingItIsIn) {
    const qb::MetaWorkerUnit& w = workers.workers().front();
    // Walking, halfway between the house and the citadel.
    auto away = [&](engine::Vec3 p) { return std::hypot(w.position.x - p.x, w.position.z - p.z); };
    for (int i = 0; i < 600 && !(w.viewShown && away(w.SpawnPoint) > 2 && away(w.TargetPoint) > 2); ++i)
        Frames(1);
    ASSERT_TRUE(w.viewShown && away(w.SpawnPoint) > 2 && away(w.TargetPoint) > 2)
        << "the worker never walked";
    Draw();
    auto at = village->ScreenOf(w.position);
    ASSERT_TRUE(at);
    const float s = UnitPixels(w.position);
    EXPECT_GT(BlueAround({at->x, at->y - s * 0.5f}, s * 0.6f), 12) << "no worker where it walks";

    // Inside the citadel: hidden on the ground, shown on the citadel.
    for (int i = 0; i < 600 && !(w.unitNavMesh.waiting && !w.viewShown); ++i) Frames(1);
    ASSERT_TRUE(w.unitNavMesh.waiting && !w.viewShown);
    Frames(30);
    Draw();
    const engine::Vec3 c = board->citadel.position;
    auto citadel = village->ScreenOf(c);
    ASSERT_TRUE(citadel);
    const float cs = UnitPixels(c);
    EXPECT_GT(BlueAround({citadel->x, citadel->y - cs}, cs * 2.2f), 12) << "no sign of the worker inside";
    auto left = village->ScreenOf(w.position);
    ASSERT_TRUE(left);
    // Nowhere on the path between the house and the citadel.
    const engine::Vec3 mid{(w.SpawnPoint.x + c.x) / 2, 0, (w.SpawnPoint.z + c.z) / 2};
    auto m = village->ScreenOf(mid);
    ASSERT_TRUE(m);
    EXPECT_LT(BlueAround({m->x, m->y - s * 0.5f}, s * 0.8f), 4);
}

}  // namespace
