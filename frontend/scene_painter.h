// Paints the battlefield through the perspective camera: the ground, both castles with their
// towers (or their ruins), units and heroes by their template's look, projectiles, the blast,
// orbs, health bars with level labels, floating numbers, the castle upgrade effect, and the
// target arrow and field shadow of a card being dragged.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/camera.h"
#include "frontend/number_layout.h"
#include "frontend/painter.h"

namespace qb {
struct CrowdOptions;
class BattleScene;
struct ObjectTemplate;
struct Look;
}  // namespace qb

namespace frontend {

class BattlePresenter;

// Where a token's marks go, pinned to the token so they move with it and can belong to no other:
// its bar on its top edge, as wide as the token, its level on its lower right corner, its row
// bonus on its lower left. `x` and `top` are the middle of the token's top edge.
struct TokenMarks {
    SDL_FRect bar;
    SDL_FPoint level, row;
    float badgeRadius = 0;
};
TokenMarks MarksOf(float x, float top, float size, float barHeight, bool hero);

// What a card being dragged shows on the field.
struct DragVisuals {
    bool arrowActive = false;
    engine::Vec3 arrowTarget;   // the enemy the hero would head for
    engine::Vec3 pointerField;  // the field point under the finger
    bool shadowActive = false;  // the finger is over the red half, where no hero can stand
};

class ScenePainter {
public:
    // Draws into the top `viewHeight` pixels of the target; the HUD covers the rest.
    void Draw(Painter& p, const qb::BattleScene& scene, const BattlePresenter& presenter,
              const DragVisuals& drag);

    // Figures of the last frame, for the benchmark.
    size_t lastDrawables = 0;
    // What the last frame showed of the fight: each hero's token with its kind, merge level and
    // side, and the living units of each side (red, blue). The view marks them for tests.
    struct ShownHero {
        int kind = 0;
        int level = 1;
        int team = 1;
        SDL_FRect box{};
    };
    std::vector<ShownHero> lastHeroes;
    int lastUnits[2] = {0, 0};
    // Units are drawn as their kind's picture on a token when the icon set is there; off, or
    // without the set, they are drawn as plain shapes with a short label.
    bool usePictures = true;
    // The crowd limits; the shipped ones when null.
    const qb::CrowdOptions* crowd = nullptr;

private:
    struct Proj {
        engine::Vec3 eye, right, up, fwd;
        float sx = 1, sy = 1, cx = 0, cy = 0;
        std::optional<SDL_FPoint> operator()(const engine::Vec3& p, float* depth = nullptr) const;
        float Depth(const engine::Vec3& p) const;
    };
    struct Drawable {
        float depth;
        int kind;  // 0 entity, 1 loose object
        const void* object;
        const qb::ObjectTemplate* tmpl;
    };
    void DrawGround(Painter& p, const qb::BattleScene& scene);
    void DrawShape(Painter& p, const qb::Look& look, const engine::Vec3& pos, float yaw, float scale,
                   Rgba col, float heightScale);
    void DrawPrism(Painter& p, const engine::Vec3& pos, float yaw, float halfX, float halfZ, float y0,
                   float y1, int sides, Rgba col, float topScale = 1);
    bool GroundEllipse(const engine::Vec3& c, float r, float y, SDL_FPoint* centre, float* rx,
                       float* ry) const;
    bool EllipseSprite(Painter& p, SDL_FPoint at, float rx, float ry, Rgba col, float hole);
    void Dot(Painter& p, float x, float y, float r, Rgba col);
    void DrawGroundDisc(Painter& p, const engine::Vec3& c, float r, Rgba col, int segments = 12);
    void DrawGroundRing(Painter& p, const engine::Vec3& c, float r0, float r1, Rgba col, int segments = 24);

    Proj proj_;
    engine::Vec3 light_{-0.4f, 0.8f, -0.45f};
    std::vector<Drawable> drawables_;
    struct PendingText {
        std::string text;
        SDL_FPoint at;
        int size;
        Rgba col;
    };
    std::vector<PendingText> texts_;
    // Where the token of each drawable (by index) stands this frame, for the bar and badges
    // pinned to it; y is NaN where no token was drawn.
    struct Token {
        float x = 0, y = 0;  // the middle of its top edge
        float size = 0;
    };
    std::vector<Token> tokens_;
    std::vector<LabelBox> reserved_, numbers_;
    std::vector<SDL_FPoint> spread_;  // each hero token's shift on screen, away from the others
    struct Badge {
        const std::string* picture;
        SDL_FPoint at;
        Rgba plate;
        int size = 24;
    };
    std::vector<Badge> badges_;
    struct Bar {
        SDL_FRect frame, fill;
        bool blue;
    };
    std::vector<Bar> bars_;
    struct LevelBadge {
        SDL_FPoint at;
        float radius;
        int level;
        bool hero, blue;
    };
    std::vector<LevelBadge> levels_;
    void DrawLevel(Painter& p, const LevelBadge& l);
    struct Plate {
        SDL_FRect box;
        Rgba fill;
    };
    std::vector<Plate> plates_;
};

Rgba ParseColor(const std::string& hex, uint8_t alpha = 255);
Rgba Shade(Rgba c, float k);

}  // namespace frontend
