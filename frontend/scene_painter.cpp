#include "frontend/scene_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "battle/battle_scene.h"
#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/hero.h"
#include "battle/unit.h"
#include "engine/world.h"
#include "frontend/battle_presenter.h"
#include "frontend/icons.h"
#include "frontend/number_layout.h"

namespace frontend {

using engine::Vec3;

namespace {
constexpr float kTau = 6.28318530718f;
constexpr int kGroundLayer = 1;
constexpr Rgba kLandColor{52, 74, 48, 255};
const std::string kNoPicture;

// Blends each channel, alpha included, with `t` from 0 for `a` to 1 for `b`. A channel going from
// 46 to 150 at 0.6 becomes 108.
Rgba Mix(Rgba a, Rgba b, float t) {
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(float(x) + (float(y) - float(x)) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Rgba WithAlpha(Rgba c, float a) {
    // Scales the colour's own alpha rather than replacing it: 200 at 0.5 becomes 100.
    c.a = uint8_t(std::clamp(a, 0.0f, 1.0f) * float(c.a));
    return c;
}
}  // namespace

TokenMarks MarksOf(float x, float top, float size, float barHeight, bool hero) {
    TokenMarks m;
    const float w = std::max(size * 0.9f, 12.0f);
    m.bar = {x - w * 0.5f, top - barHeight - 2, w, barHeight};
    m.badgeRadius = std::max(hero ? 7.0f : 5.0f, size * (hero ? 0.2f : 0.22f));
    m.level = {x + size * 0.36f, top + size * 0.82f};
    m.row = {x - size * 0.36f, top + size * 0.82f};
    return m;
}

// Accepts only the seven-character form "#rrggbb": "#ffd166" gives 255, 209, 102. Text of another
// length or without the "#" gives white.
Rgba ParseColor(const std::string& hex, uint8_t alpha) {
    unsigned v = 0xffffff;
    if (hex.size() == 7 && hex[0] == '#') v = unsigned(std::strtoul(hex.c_str() + 1, nullptr, 16));
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), alpha};
}

Rgba Shade(Rgba c, float k) {
    // Factors above 1 brighten, and the clamp stops a channel from wrapping: 200 at 1.35 would be
    // 270 and becomes 255. Alpha is kept.
    auto s = [k](uint8_t x) { return uint8_t(std::clamp(float(x) * k, 0.0f, 255.0f)); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

// Perspective projection: sideways and upward offsets are divided by the depth along the view
// direction. With sx = 600, a point 10 ahead and 2 to the right lands 120 pixels right of the
// centre. `depth` is filled in even when no point is returned.
std::optional<SDL_FPoint> ScenePainter::Proj::operator()(const Vec3& p, float* depth) const {
    Vec3 v = p - eye;
    float d = engine::Dot(v, fwd);
    if (depth) *depth = d;
    // Points behind or almost at the eye have no usable position, and dividing by such a depth
    // would flip or explode the result.
    if (d <= 0.05f) return std::nullopt;
    // The up term is subtracted because screen y grows downward.
    return SDL_FPoint{cx + engine::Dot(v, right) / d * sx, cy - engine::Dot(v, up) / d * sy};
}

float ScenePainter::Proj::Depth(const Vec3& p) const {
    return engine::Dot(p - eye, fwd);
}

// A circle of radius r on the ground as the camera shows it: the middle and the radii of the
// ellipse through its nearest, farthest, leftmost and rightmost points.
bool ScenePainter::GroundEllipse(const Vec3& c, float r, float y, SDL_FPoint* centre, float* rx,
                                 float* ry) const {
    auto l = proj_({c.x - r, y, c.z}), rt = proj_({c.x + r, y, c.z});
    auto n = proj_({c.x, y, c.z - r}), f = proj_({c.x, y, c.z + r});
    if (!l || !rt || !n || !f) return false;
    *centre = {(l->x + rt->x) * 0.5f, (n->y + f->y) * 0.5f};
    *rx = std::fabs(rt->x - l->x) * 0.5f;
    *ry = std::fabs(n->y - f->y) * 0.5f;
    return true;
}

// A soft disc or ring copied from one cached picture, faded by the colour's alpha: the software
// renderer blends a translucent triangle through a picture of its own, so a fan of them costs
// many times one copy. False where no picture can be made.
bool ScenePainter::EllipseSprite(Painter& p, SDL_FPoint at, float rx, float ry, Rgba col, float hole) {
    if (rx < 0.5f || ry < 0.5f || col.a == 0) return true;  // nothing to see
    // The fade is made into the picture, in sixteen steps: a copy that fades a picture as it goes
    // takes the renderer's slow general path, one of the picture's own alpha its fast one.
    col.a = uint8_t(std::clamp((col.a + 8) / 16 * 16, 16, 255));
    SDL_Texture* t =
        p.icons().Ellipse(col, std::max(1, int(std::lround(rx))), std::max(1, int(std::lround(ry))), hole);
    if (!t) return false;
    p.Image(t, at.x, at.y);
    return true;
}

void ScenePainter::Dot(Painter& p, float x, float y, float r, Rgba col) {
    if (!EllipseSprite(p, {x, y}, r, r, col, 0)) p.Circle(x, y, r, col, 8);
}

void ScenePainter::DrawGroundDisc(Painter& p, const Vec3& c, float r, Rgba col, int segments) {
    SDL_FPoint mid;
    float rx, ry;
    if (GroundEllipse(c, r, 0.02f, &mid, &rx, &ry) && EllipseSprite(p, mid, rx, ry, col, 0)) return;
    SDL_FPoint pts[32];
    int n = 0;
    segments = std::min(segments, 32);
    for (int i = 0; i < segments; ++i) {
        float a = kTau * float(i) / float(segments);
        auto s = proj_({c.x + std::cos(a) * r, 0.02f, c.z + std::sin(a) * r});
        if (!s) return;
        pts[n++] = *s;
    }
    auto centre = proj_({c.x, 0.02f, c.z});
    if (!centre) return;
    // Fanned from the centre: thin triangles across the whole disc would make the software
    // rasteriser walk the disc's box once per triangle.
    for (int i = 0; i < n; ++i) p.Triangle(*centre, pts[i], pts[(i + 1) % n], col);
}

void ScenePainter::DrawGroundRing(Painter& p, const Vec3& c, float r0, float r1, Rgba col, int segments) {
    SDL_FPoint mid;
    float rx, ry;
    if (r1 > 0 && GroundEllipse(c, r1, 0.03f, &mid, &rx, &ry) &&
        EllipseSprite(p, mid, rx, ry, col, std::clamp(r0 / r1, 0.0f, 0.98f)))
        return;
    std::optional<SDL_FPoint> pi, po;
    for (int i = 0; i <= segments; ++i) {
        float a = kTau * float(i) / float(segments);
        float ca = std::cos(a), sa = std::sin(a);
        auto ni = proj_({c.x + ca * r0, 0.03f, c.z + sa * r0});
        auto no = proj_({c.x + ca * r1, 0.03f, c.z + sa * r1});
        if (ni && no && pi && po) p.Quad(*pi, *po, *no, *ni, col);
        pi = ni;
        po = no;
    }
}

// A prism (box with sides = 4, a round post with more) from y0 to y1; faces turned away from the
// camera are skipped, so a convex shape needs no sorting of its own faces.
void ScenePainter::DrawPrism(Painter& p, const Vec3& pos, float yaw, float hx, float hz, float y0, float y1,
                             int sides, Rgba col, float topScale) {
    constexpr int kMax = 12;
    sides = std::clamp(sides, 3, kMax);
    Vec3 bottom[kMax], top[kMax];
    std::optional<SDL_FPoint> sb[kMax], st[kMax];
    for (int i = 0; i < sides; ++i) {
        // A box has its corners on the diagonals, at 45 degrees and so on. The factor 1.41421356
        // below cancels the cosine of 45 degrees, so hx = 2 puts the corners at exactly 2 from the
        // axis; other prisms start at angle 0 with hx as radius.
        float a = sides == 4 ? (0.125f + 0.25f * float(i)) * kTau : kTau * float(i) / float(sides);
        float lx = std::cos(a) * (sides == 4 ? hx * 1.41421356f : hx);
        float lz = std::sin(a) * (sides == 4 ? hz * 1.41421356f : hz);
        Vec3 local = engine::RotateY({lx, 0, lz}, yaw);
        bottom[i] = {pos.x + local.x, pos.y + y0, pos.z + local.z};
        top[i] = {pos.x + local.x * topScale, pos.y + y1, pos.z + local.z * topScale};
        sb[i] = proj_(bottom[i]);
        st[i] = proj_(top[i]);
        // One corner that cannot be projected drops the whole prism, as its faces share their
        // corners.
        if (!sb[i] || !st[i]) return;
    }
    for (int i = 0; i < sides; ++i) {
        int j = (i + 1) % sides;
        Vec3 mid = (bottom[i] + bottom[j]) * 0.5f;
        // Points from the axis to the middle of the bottom edge and serves as the outward
        // direction of this side. The side is seen only when the eye lies on that side of it.
        Vec3 n{mid.x - pos.x, 0, mid.z - pos.z};
        if (engine::Dot(n, proj_.eye - mid) <= 0) continue;
        // Brightness runs from 0.55 for sides turned away from the light to 1.0 for one facing it
        // directly.
        float lit = 0.55f + 0.45f * std::max(0.0f, engine::Dot(n.Normalized(), light_.Normalized()));
        p.Quad(*sb[i], *sb[j], *st[j], *st[i], Shade(col, lit));
    }
    SDL_FPoint cap[kMax];
    for (int i = 0; i < sides; ++i) cap[i] = *st[i];
    // The top comes after the sides and only when the eye is above it; from below it would wrongly
    // cover them.
    if (proj_.eye.y > pos.y + y1) p.Polygon(cap, sides, Shade(col, 1.12f));
}

void ScenePainter::DrawShape(Painter& p, const qb::Look& look, const Vec3& pos, float yaw, float scale,
                             Rgba col, float heightScale) {
    // look.size is a full width while the prisms take half extents. `heightScale` changes the
    // height alone, which is how a fallen unit is flattened.
    const float s = look.size * scale * 0.5f;
    const float h = look.height * scale * heightScale;
    const std::string& shape = look.shape;
    if (shape == "box") {
        DrawPrism(p, pos, yaw, s, s, 0, h, 4, col);
    } else if (shape == "cylinder") {
        DrawPrism(p, pos, yaw, s, s, 0, h, 8, col);
    } else if (shape == "capsule") {
        DrawPrism(p, pos, yaw, s, s, 0, h * 0.7f, 8, col);
        // The upper 30% narrows to 0.45 of the width to suggest a rounded head.
        DrawPrism(p, pos, yaw, s, s, h * 0.7f, h, 8, Shade(col, 1.1f), 0.45f);
    } else if (shape == "cone") {
        DrawPrism(p, pos, yaw, s, s, 0, h, 8, col, 0.08f);
    } else if (shape == "sphere") {
        float depth;
        // The centre is raised by at least the radius, so a ball with a small height does not sink
        // into the ground.
        auto c = proj_(pos + Vec3{0, std::max(h * 0.5f, s), 0}, &depth);
        if (!c) return;
        // The same perspective scale as in Proj, turning the world radius into pixels at this
        // depth.
        float r = s * proj_.sy / depth;
        p.Circle(c->x, c->y, r, col, r > 8 ? 16 : 8);
        p.Circle(c->x - r * 0.3f, c->y - r * 0.3f, r * 0.35f, Shade(col, 1.35f), 8);
    } else if (shape == "tower") {
        // Shaft, crown and roof are drawn from the bottom up, so each part covers the top of the
        // one below. The roof ends at 1.35 times h.
        DrawPrism(p, pos, yaw, s * 0.85f, s * 0.85f, 0, h * 0.8f, 8, col);
        DrawPrism(p, pos, yaw, s, s, h * 0.8f, h, 8, Shade(col, 0.85f));
        DrawPrism(p, pos, yaw, s * 0.9f, s * 0.9f, h, h * 1.35f, 8, Shade(col, 0.7f), 0.05f);
    } else if (shape == "gates") {
        // A wall with two posts; the side faces are the ones the camera sees, so draw the far
        // post first.
        Vec3 side = engine::RotateY({s, 0, 0}, yaw);
        Vec3 left = pos - side, right = pos + side;
        bool leftFar = proj_.Depth(left) > proj_.Depth(right);
        DrawPrism(p, leftFar ? left : right, yaw, 0.45f, 0.45f, 0, h * 1.3f, 4, Shade(col, 0.9f));
        DrawPrism(p, pos, yaw, s, 0.4f, 0, h, 4, col);
        // The door on the field side.
        Vec3 front = engine::RotateY({0, 0, 0.41f}, yaw);
        Vec3 dl = pos + front - side * 0.3f, dr = pos + front + side * 0.3f;
        auto a = proj_(dl), b = proj_(dr), c = proj_(dr + Vec3{0, h * 0.6f, 0}),
             d = proj_(dl + Vec3{0, h * 0.6f, 0});
        if (a && b && c && d && engine::Dot(front, proj_.eye - pos) > 0)
            p.Quad(*a, *b, *c, *d, Shade(col, 0.45f));
        DrawPrism(p, leftFar ? right : left, yaw, 0.45f, 0.45f, 0, h * 1.3f, 4, Shade(col, 0.9f));
    } else if (shape == "ring") {
        DrawGroundRing(p, pos, s * 0.8f, s, col);
    } else if (shape == "ruin") {
        Rgba stone = Shade(col, 0.8f);
        // Three low blocks of different heights, offset and turned against each other; the offsets
        // rotate with the object's yaw.
        DrawPrism(p, pos + engine::RotateY({-s * 0.4f, 0, 0.1f}, yaw), yaw + 20, s * 0.35f, s * 0.3f, 0,
                  h * 0.5f, 4, stone);
        DrawPrism(p, pos + engine::RotateY({s * 0.3f, 0, -0.2f}, yaw), yaw - 15, s * 0.3f, s * 0.35f, 0,
                  h * 0.35f, 4, Shade(col, 0.9f));
        DrawPrism(p, pos + engine::RotateY({0, 0, s * 0.3f}, yaw), yaw + 45, s * 0.25f, s * 0.25f, 0,
                  h * 0.25f, 4, col);
    } else {
        // Any other shape name is drawn as a plain box, so an object with an unknown shape still
        // shows.
        DrawPrism(p, pos, yaw, s, s, 0, h, 4, col);
    }
}

void ScenePainter::DrawGround(Painter& p, const qb::BattleScene& scene) {
    const qb::BattleSceneData& sd = scene.ctx.data->scene;
    const float hw = sd.fieldHalfWidth, hl = sd.fieldHalfLength;
    auto quad = [&](float x0, float z0, float x1, float z1, Rgba col) {
        // A rectangle on the ground at height 0, left out when one of its corners cannot be
        // projected.
        auto a = proj_({x0, 0, z0}), b = proj_({x1, 0, z0}), c = proj_({x1, 0, z1}), d = proj_({x0, 0, z1});
        if (a && b && c && d) p.Quad(*a, *b, *c, *d, col);
    };
    // The land around the field, then the field itself in stripes so its depth reads at a glance.
    // (The land around it is the clear colour.)
    const int stripes = 14;
    for (int i = 0; i < stripes; ++i) {
        // Equal strips from -hl to hl: with hl = 21 each of the 14 is 3 deep, the first from -21
        // to -18.
        float z0 = -hl + 2 * hl * float(i) / float(stripes),
              z1 = -hl + 2 * hl * float(i + 1) / float(stripes);
        Rgba grass = i % 2 ? Rgba{86, 140, 70, 255} : Rgba{94, 150, 76, 255};
        quad(-hw, z0, hw, z1, grass);
    }
    // Each side's half is tinted with its colour near its castle.
    quad(-hw, -hl, hw, -hl + 3, {70, 110, 170, 90});
    quad(-hw, hl - 3, hw, hl, {180, 80, 70, 90});
    // The middle line.
    quad(-hw, -0.06f, hw, 0.06f, {235, 235, 220, 200});
    // The walls at the edges.
    for (const auto& wall : sd.restrictions) {
        // The wall's own centre height is ignored; walls stand on the ground and are 0.5 high.
        Vec3 c{wall.center[0], 0, wall.center[2]};
        DrawPrism(p, c, 0, wall.halfExtents[0], wall.halfExtents[2], 0, 0.5f, 4, {120, 112, 100, 255});
    }
}

namespace {
// The side colours: the base disc under every unit, the plate of its token, its bars.
constexpr Rgba kBlueSide{46, 112, 235, 255};
constexpr Rgba kRedSide{222, 58, 46, 255};
constexpr Rgba kHeroRim{255, 204, 64, 255};
constexpr Rgba kIce{150, 220, 255, 255};
constexpr size_t kMaxSpreadHeroes = 64;

Rgba SideColor(qb::Team t) {
    return t == qb::Team::blue ? kBlueSide : kRedSide;
}

// Token sizes come in steps of two pixels so a crowd shares a few cached pictures.
int TokenSize(float pixels) {
    // Halving, rounding and doubling gives an even size: 33.4 becomes 16.7, then 17, then 34. The
    // result stays within 10 to 72.
    return std::clamp(int(std::lround(pixels * 0.5f)) * 2, 10, 72);
}

uint64_t Mix64(uint64_t h, float v) {
    // Hashes the raw bits of the float, so even a tiny camera movement counts as a change. memcpy
    // is the well-defined way to read them as an integer.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (h ^ bits) * 1099511628211ull;
}
}  // namespace

// A level badge: its number on a disc with a dark edge, a hero's in gold. Painted once for each
// size, level and colour and copied after that, so a crowd of badges costs one copy each.
void ScenePainter::DrawLevel(Painter& p, const LevelBadge& l) {
    const Rgba fill = l.hero ? kHeroRim : Shade(SideColor(l.blue ? qb::Team::blue : qb::Team::red), 0.6f);
    const Rgba ink = l.hero ? Rgba{40, 30, 0, 255} : Rgba{255, 255, 255, 255};
    const int textSize = std::max(8, int(l.radius * 1.3f));
    auto paint = [&](float cx, float cy) {
        p.Circle(cx, cy, l.radius + 1, {20, 20, 28, 255}, 12);
        p.Circle(cx, cy, l.radius, fill, 12);
        p.Text(std::to_string(l.level), cx, cy, textSize, ink, Align::Center, true);
    };
    // Whole pixels around the disc and its edge, an odd count so the disc has a middle pixel.
    const int side = int(std::ceil(l.radius + 1)) * 2 + 1;
    uint64_t key = 0x4c00000000000000ull;  // 'L'
    key |= uint64_t(l.hero) << 52 | uint64_t(l.blue) << 51;
    key |= uint64_t(std::clamp(l.level, 0, 0xffff)) << 32;
    key |= uint64_t(std::clamp(int(std::lround(l.radius * 64)), 0, 0xffff)) << 16;
    key |= uint64_t(side & 0xffff);
    if (SDL_Texture* t = p.Sprite(key, side, side, [&] { paint(float(side) * 0.5f, float(side) * 0.5f); }))
        p.Image(t, l.at.x, l.at.y);
    else
        paint(l.at.x, l.at.y);
}

void ScenePainter::Draw(Painter& p, const qb::BattleScene& scene, const BattlePresenter& presenter,
                        const DragVisuals& drag) {
    const engine::Camera cam = presenter.DrawCamera();
    cam.Basis(proj_.right, proj_.up, proj_.fwd);
    proj_.eye = cam.position;
    const float tanHalf = std::tan(cam.fovY * 0.5f * engine::kDeg2Rad);
    const float aspect = cam.height > 0 ? cam.width / cam.height : 1;
    proj_.sx = cam.width * 0.5f / (tanHalf * aspect);
    proj_.sy = cam.height * 0.5f / tanHalf;
    proj_.cx = cam.width * 0.5f;
    proj_.cy = cam.height * 0.5f;

    // The ground does not change while the camera stands still: it is painted once into a
    // picture and copied each frame (a shake paints it again, for as long as it lasts).
    {
        const qb::BattleSceneData& sd = scene.ctx.data->scene;
        uint64_t key = 1469598103934665603ull;
        for (float v : {proj_.eye.x, proj_.eye.y, proj_.eye.z, proj_.fwd.x, proj_.fwd.y, proj_.fwd.z,
                        proj_.up.x, proj_.up.y, proj_.sx, proj_.sy, sd.fieldHalfWidth, sd.fieldHalfLength})
            key = Mix64(key, v);
        key = Mix64(key, float(sd.restrictions.size()));
        const int w = int(cam.width), h = int(cam.height);
        SDL_Texture* ground = p.Layer(kGroundLayer, w, h, key, [&] {
            p.Rect(0, 0, float(w), float(h), kLandColor);
            DrawGround(p, scene);
        });
        // Either way every pixel of the field's part of the screen is painted (the view does
        // not clear it first).
        if (ground) {
            SDL_SetTextureBlendMode(ground, SDL_BLENDMODE_NONE);
            p.Image(ground, SDL_FRect{0, 0, float(w), float(h)});
        } else {
            p.Rect(0, 0, float(w), float(h), kLandColor);
            DrawGround(p, scene);
        }
    }

    const engine::World& world = scene.world;
    const qb::TemplateLibrary& library = scene.ctx.data->templates;
    drawables_.clear();
    size_t units = 0;
    lastUnits[0] = lastUnits[1] = 0;
    lastHeroes.clear();
    for (const char* tag : {"Unit", "Tower", "Gates"})
        for (engine::GameObject* go : world.FindWithTag(tag)) {
            if (!go->activeInHierarchy()) continue;
            auto* e = go->GetComponent<qb::EntityParameters>();
            if (!e || !e->objectTemplate) continue;
            drawables_.push_back({proj_.Depth(go->position()), 0, e, e->objectTemplate});
            if (go->tag == "Unit") {
                ++units;
                if (e->isAlive) ++lastUnits[e->team == qb::Team::red ? 0 : 1];
            }
        }
    for (engine::GameObject* go : world.FindWithTag("")) {
        if (!go->activeInHierarchy()) continue;
        const qb::ObjectTemplate* t = library.Find(go->name);
        if (!t) continue;
        drawables_.push_back({proj_.Depth(go->position()), 1, go, t});
    }
    // Far things first; living heroes after everything else, so no wave unit, shot or wall stands
    // over the picture and level of a hero.
    auto onTop = [](const Drawable& d) {
        return d.kind == 0 && d.tmpl->kind == qb::TemplateKind::Hero &&
               static_cast<const qb::EntityParameters*>(d.object)->isAlive;
    };
    std::sort(drawables_.begin(), drawables_.end(), [&](const Drawable& a, const Drawable& b) {
        const bool ta = onTop(a), tb = onTop(b);
        if (ta != tb) return tb;
        return a.depth > b.depth;
    });
    lastDrawables = drawables_.size();
    const qb::CrowdOptions& crowdOptions = crowd ? *crowd : Presentation().crowd;
    const bool crowded = int(units) >= crowdOptions.crowdUnits;
    IconCache& icons = p.icons();
    const bool pictures = usePictures && icons.available();

    // The bases first: they lie on the ground under everything. Each unit stands on a disc of its
    // side's colour, a hero on a bigger one, so the sides read in a crowd even where the tokens
    // overlap. (Without pictures a hero's disc also has a gold rim; with them its token has.)
    for (const Drawable& d : drawables_) {
        if (d.kind != 0) continue;
        auto* e = static_cast<const qb::EntityParameters*>(d.object);
        if (e->gameObject()->tag != "Unit") continue;
        const bool hero = d.tmpl->kind == qb::TemplateKind::Hero;
        const float r = d.tmpl->look.size * (hero ? 0.62f : 0.5f);
        const Vec3 at = e->gameObject()->position();
        const int segments = d.depth > 18 ? 8 : 10;
        if (hero && !pictures) DrawGroundDisc(p, at, r + 0.12f, kHeroRim, segments);
        const Rgba col = e->isAlive ? SideColor(e->team) : Shade(SideColor(e->team), 0.5f);
        // One copy of a cached ellipse the size the disc shows at; the fan of triangles only
        // where no texture can be made.
        auto c = proj_({at.x, 0.02f, at.z}), sx = proj_({at.x + r, 0.02f, at.z}),
             sz = proj_({at.x, 0.02f, at.z + r});
        SDL_Texture* disc = nullptr;
        if (c && sx && sz)
            disc = icons.Ellipse(col, std::max(2, int(std::lround(std::fabs(sx->x - c->x)))),
                                 std::max(1, int(std::lround(std::fabs(sz->y - c->y)))));
        if (disc)
            p.Image(disc, c->x, c->y);
        else
            DrawGroundDisc(p, at, r, col, segments);
    }

    if (drag.shadowActive) {
        const auto& sd = scene.ctx.data->scene;
        auto a = proj_({-sd.fieldHalfWidth, 0.04f, 0}), b = proj_({sd.fieldHalfWidth, 0.04f, 0});
        auto c = proj_({sd.fieldHalfWidth, 0.04f, sd.fieldHalfLength}),
             e = proj_({-sd.fieldHalfWidth, 0.04f, sd.fieldHalfLength});
        if (a && b && c && e) p.Quad(*a, *b, *c, *e, {20, 0, 0, 90});
    }

    const qb::GameManager* game = scene.game;
    tokens_.assign(drawables_.size(), Token{0, std::nanf(""), 0});
    // Heroes standing on one spot are spread apart on screen, so each one's picture and level
    // can be read in a crowd.
    spread_.assign(drawables_.size(), SDL_FPoint{0, 0});
    if (pictures) {
        numbers_.clear();
        std::vector<size_t> which;
        for (size_t index = 0; index < drawables_.size(); ++index) {
            const Drawable& d = drawables_[index];
            if (d.kind != 0 || d.tmpl->kind != qb::TemplateKind::Hero) continue;
            auto* e = static_cast<const qb::EntityParameters*>(d.object);
            if (!e->isAlive) continue;
            auto g = proj_(e->gameObject()->position());
            if (!g) continue;
            const float px =
                d.tmpl->look.size * crowdOptions.heroTokenScale * proj_.sy / std::max(0.5f, d.depth);
            const float size = float(TokenSize(px));
            numbers_.push_back({g->x, g->y - size * 0.48f, size, size});
            which.push_back(index);
        }
        // A field packed with heroes cannot be spread (and the pairs grow with its square).
        std::vector<LabelBox> home = numbers_;
        if (numbers_.size() <= kMaxSpreadHeroes) SpreadTokens(numbers_, 0.3f, 0.45f);
        for (size_t i = 0; i < which.size(); ++i)
            spread_[which[i]] = {numbers_[i].cx - home[i].cx, numbers_[i].cy - home[i].cy};
    }
    for (size_t index = 0; index < drawables_.size(); ++index) {
        const Drawable& d = drawables_[index];
        const qb::Look& look = d.tmpl->look;
        Rgba col = ParseColor(look.color);
        if (d.kind == 0) {
            auto* e = static_cast<const qb::EntityParameters*>(d.object);
            engine::GameObject* go = e->gameObject();
            float heightScale = 1, scale = go->lossyScale().x;
            const auto* u = go->GetComponent<qb::Unit>();
            const bool alive = !u || u->animIsAlive;
            if (u && !alive) {
                heightScale = 0.25f;
                col = Shade(col, 0.5f);
            }
            const bool frozen = e->isFreezed || e->coldParticles();
            if (frozen) col = Mix(col, kIce, 0.55f);
            if (e->healAnimationTime() > 0 || e->soulUpParticles)
                DrawGroundRing(p, go->position(), look.size * 0.55f, look.size * 0.75f, {90, 255, 120, 255},
                               12);
            // The motion of this frame: a hop while walking, a lunge along the facing as an
            // attack begins, a flash when hit; a hit gate shakes.
            const UnitMotion* m = presenter.motion ? presenter.MotionOf(go) : nullptr;
            const qb::MotionOptions& mo = presenter.motionOptions;
            const double now = presenter.realTime();
            const float k = std::clamp(proj_.sy / std::max(1.0f, d.depth) / (proj_.sy / 30.0f), 0.6f, 1.8f);
            SDL_FPoint shift{0, 0};
            bool flash = false;
            if (m && alive) {
                if (m->walking) shift.y -= mo.walkBobPixels * k * std::fabs(std::sin(m->phase * 3.14159f));
                const double since = now - m->attackStart;
                constexpr double kLunge = 0.25;
                if (since >= 0 && since < kLunge && mo.attackLungePixels > 0) {
                    const Vec3 ahead = go->position() + engine::RotateY({0, 0, 1}, go->yaw());
                    auto a = proj_(go->position()), b = proj_(ahead);
                    if (a && b) {
                        const float len = std::hypot(b->x - a->x, b->y - a->y);
                        const float amount =
                            std::sin(float(since / kLunge) * 3.14159f) * mo.attackLungePixels * k;
                        if (len > 0.01f)
                            shift.x += (b->x - a->x) / len * amount, shift.y += (b->y - a->y) / len * amount;
                    }
                }
                flash = now - m->lastHit < mo.hitFlashSeconds;
            }
            Vec3 drawAt = go->position();
            if (presenter.motion && go->tag == "Gates") {
                const double since = now - presenter.GateHitTime(e->team);
                if (since >= 0 && since < mo.gateShakeSeconds) {
                    const float fade = 1 - float(since / mo.gateShakeSeconds);
                    const float wobble = std::sin(float(since) * 70.0f) * fade;
                    shift.x += wobble * mo.gateShakePixels;
                    drawAt.x += wobble * mo.gateShakePixels / std::max(1.0f, proj_.sx / d.depth);
                }
            }
            const std::string& picture = pictures && go->tag == "Unit" ? PictureOf(*d.tmpl) : kNoPicture;
            if (!picture.empty()) {
                // A standing token: the kind's picture on a plate of its side's colour, so the
                // sides read at a glance in any crowd; a hero's bigger, in its kind's outline and
                // rimmed in its kind's own colour, the one it wears on every screen.
                const bool hero = d.tmpl->kind == qb::TemplateKind::Hero;
                auto g = proj_(go->position());
                if (g) {
                    const float px = look.size *
                                     (hero ? crowdOptions.heroTokenScale : crowdOptions.unitTokenScale) *
                                     proj_.sy / std::max(0.5f, d.depth);
                    const int size = TokenSize(px);
                    const Rgba side = SideColor(e->team);
                    Rgba plate = side;
                    Rgba rim = Mix(side, {255, 255, 255, 255}, 0.7f);
                    int sides = 0;
                    float turn = 0;
                    if (hero && d.tmpl->hero) {
                        const HeroFace face = FaceOf(*d.tmpl->hero);
                        rim = face.colour;
                        sides = face.outlineSides;
                        turn = face.outlineTurn;
                    }
                    if (frozen) plate = Mix(plate, kIce, 0.6f);
                    if (flash) plate = Mix(plate, {255, 255, 255, 255}, 0.35f);
                    if (!alive) plate = Shade(plate, 0.55f);
                    float cy = g->y - float(size) * 0.48f + shift.y + spread_[index].y;
                    const float cx = g->x + shift.x + spread_[index].x;
                    if (!alive) cy += float(size) * 0.3f;
                    SDL_Texture* t = hero ? icons.Badge(picture, plate, rim, {255, 255, 255, 255}, size,
                                                        sides, turn, 0.11f)
                                          : icons.Badge(picture, plate, rim, {255, 255, 255, 255}, size);
                    if (t) {
                        p.Image(t, cx, cy, alive ? 255 : 120);
                        tokens_[index] = {cx, cy - float(size) * 0.5f, float(size)};
                        if (hero && alive && d.tmpl->hero)
                            lastHeroes.push_back({int(*d.tmpl->hero),
                                                  presenter.LevelOf(*e),
                                                  int(e->team),
                                                  {cx - float(size) * 0.5f, cy - float(size) * 0.5f,
                                                   float(size), float(size)}});
                    } else {
                        DrawShape(p, look, go->position(), go->yaw(), scale, col, heightScale);
                    }
                }
            } else {
                if (flash) col = Mix(col, {255, 255, 255, 255}, 0.5f);
                DrawShape(p, look, drawAt, go->yaw(), scale, col, heightScale);
            }
            if (e->isBurned || e->fireParticles()) {
                auto f = proj_(go->position() + Vec3{0, look.height * scale + 0.2f, 0});
                float flicker = 3 + 2 * std::sin(float(world.clock.time) * 25 + float(go->id()));
                if (f) Dot(p, f->x, f->y, flicker + 2, {255, 140, 30, 220});
            }
            // The castle upgrade effect plays around each side's gates.
            if (go->tag == "Gates" && game) {
                const CastleAnimation& anim = presenter.Castle(e->team);
                if (anim.state == CastleAnimation::kLevelUp) {
                    float t = anim.stateTime / CastleAnimation::kLevelUpLength;
                    float r = 1.0f + t * 3.5f;
                    DrawGroundRing(p, go->position(), r, r + 0.35f, WithAlpha({255, 215, 90, 255}, 1 - t));
                    for (int i = 0; i < 8; ++i) {
                        float a = kTau * float(i) / 8 + t * 2;
                        auto s = proj_(go->position() +
                                       Vec3{std::cos(a) * 2.0f, 0.5f + t * 4, std::sin(a) * 1.2f});
                        if (s) Dot(p, s->x, s->y, 4, WithAlpha({255, 240, 150, 255}, 1 - t));
                    }
                } else {
                    float pulse = 0.5f + 0.5f * std::sin(float(world.clock.unscaledTime) * 2);
                    DrawGroundRing(p, go->position(), 2.0f, 2.2f, {255, 215, 90, uint8_t(40 + 40 * pulse)});
                }
            }
        } else {
            auto* go = static_cast<const engine::GameObject*>(d.object);
            if (d.tmpl->kind == qb::TemplateKind::Projectile || d.tmpl->kind == qb::TemplateKind::Pellet) {
                auto c = proj_(go->position());
                float depth = proj_.Depth(go->position());
                if (c && depth > 0.1f) {
                    float r = std::max(2.0f, look.size * 0.5f * proj_.sy / depth);
                    // Its trail: where it flew over the last moments, fading and thinning.
                    if (presenter.motion) {
                        auto trail = presenter.trails().find(go->id());
                        if (trail != presenter.trails().end()) {
                            const auto& pts = trail->second.points;
                            const float n = float(pts.size());
                            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                                auto q = proj_(pts[i].second);
                                if (!q) continue;
                                const float share = float(i + 1) / n;
                                Dot(p, q->x, q->y, std::max(1.5f, r * share * 0.8f),
                                    WithAlpha(col, 0.6f * share));
                            }
                        }
                    }
                    const std::string& picture = pictures ? PictureOf(*d.tmpl) : kNoPicture;
                    SDL_Texture* t = picture.empty()
                                         ? nullptr
                                         : icons.Get(picture, col, TokenSize(std::max(14.0f, r * 3)));
                    if (t) {
                        p.Image(t, c->x, c->y);
                    } else {
                        // A dark edge keeps a bright shot visible on the grass and on a token.
                        p.Circle(c->x, c->y, r + 1, {25, 25, 25, 255}, 8);
                        p.Circle(c->x, c->y, r, col, 8);
                    }
                }
            } else if (d.tmpl->kind == qb::TemplateKind::Effect && look.shape == "sphere") {
                // The blast: a translucent dome over its reach.
                DrawGroundDisc(p, go->position(), look.size * 0.5f, WithAlpha(col, 0.45f), 20);
                DrawShape(p, look, go->position(), 0, 0.6f, WithAlpha(col, 0.55f), 1);
            } else {
                DrawShape(p, look, go->position(), go->yaw(), go->lossyScale().x, col, 1);
            }
        }
    }

    // A fallen unit's puff: a ring of its side's colour that spreads and fades.
    if (presenter.motion && presenter.motionOptions.deathFadeSeconds > 0)
        for (const Puff& puff : presenter.puffs()) {
            const float t =
                float((presenter.realTime() - puff.start) / presenter.motionOptions.deathFadeSeconds);
            if (t < 0 || t >= 1) continue;
            const float r = (puff.hero ? 0.7f : 0.45f) * (1 + 1.6f * t);
            DrawGroundRing(p, puff.at, r, r + 0.18f,
                           WithAlpha(Mix(SideColor(puff.team), {255, 255, 255, 255}, 0.5f), 1 - t), 14);
            for (int i = 0; i < 5; ++i) {
                const float a = kTau * float(i) / 5 + float(puff.start);
                auto q = proj_(puff.at + Vec3{std::cos(a) * r, 0.3f + t * 1.2f, std::sin(a) * r});
                if (q) Dot(p, q->x, q->y, 2.5f + 3 * t, WithAlpha({235, 235, 225, 255}, 0.8f * (1 - t)));
            }
        }

    // The target arrow: along the ground from the finger's point to the enemy it picks.
    if (drag.arrowActive) {
        Vec3 from = drag.pointerField, to = drag.arrowTarget;
        from.y = to.y = 0.05f;
        Vec3 dir = (to - from).Normalized();
        Vec3 side{dir.z * 0.25f, 0, -dir.x * 0.25f};
        Vec3 tip = to, base = to - dir * 0.9f;
        auto a = proj_(from + side), b = proj_(from - side), c = proj_(base - side), d = proj_(base + side);
        if (a && b && c && d) p.Quad(*a, *b, *c, *d, {255, 230, 90, 210});
        auto h0 = proj_(base + side * 2.6f), h1 = proj_(base - side * 2.6f), h2 = proj_(tip);
        if (h0 && h1 && h2) p.Triangle(*h0, *h1, *h2, {255, 230, 90, 230});
        DrawGroundRing(p, to, 0.8f, 1.0f, {255, 230, 90, 200});
    }

    // Health displays, labels and numbers go over every shape.
    p.Flush();
    const float ref = proj_.sy / 30.0f;  // pixels per world unit at a middle distance
    // Each kind of mark goes in a pass of its own over the whole field: the bars' frames, their
    // fills by colour, the castle plates, the level badges, the pictures, the texts. So a crowded
    // field costs a few fills and one copy a badge, not a run of small calls a unit.
    texts_.clear();
    badges_.clear();
    reserved_.clear();
    bars_.clear();
    levels_.clear();
    plates_.clear();
    auto text = [this](std::string t, SDL_FPoint at, int size, Rgba col) {
        texts_.push_back({std::move(t), at, size, col});
    };
    for (size_t index = 0; index < drawables_.size(); ++index) {
        const Drawable& d = drawables_[index];
        if (d.kind != 0) continue;
        auto* e = static_cast<const qb::EntityParameters*>(d.object);
        engine::GameObject* go = e->gameObject();
        const qb::Look& look = d.tmpl->look;
        const bool structure = go->tag != "Unit";
        const bool hero = d.tmpl->kind == qb::TemplateKind::Hero;
        std::optional<SDL_FPoint> s;
        const Token& tk = tokens_[index];
        const bool token = !std::isnan(tk.y);
        if (token) {
            s = SDL_FPoint{tk.x, tk.y};
        } else {
            const float top = look.height * go->lossyScale().y + (structure ? 1.0f : 0.5f);
            s = proj_(go->position() + Vec3{0, top, 0});
        }
        if (!s) continue;
        const float k = std::clamp(proj_.sy / std::max(1.0f, d.depth) / ref, 0.6f, 1.6f);
        const HealthDisplay* hd = presenter.Health(e);
        const bool alive = e->isAlive && (!hd || hd->barVisible);
        const float share = e->backupHp > 0 ? std::clamp(e->hp / e->backupHp, 0.0f, 1.0f) : 1;
        // Without a picture, the kind's short label on the body.
        if (!look.label.empty() && !structure && !token) {
            auto b = proj_(go->position() + Vec3{0, look.height * 0.5f, 0});
            if (b) text(look.label, *b, 10, {255, 255, 255, 230});
        }
        if (!alive) continue;
        // In a crowd a wave unit's bar is thin; a hero's stays full size.
        const bool thin = crowded && !structure && !hero;
        float w = (structure ? 60.0f : hero ? 32.0f : 26.0f) * k;
        const float h = (structure ? 9.0f : thin ? 3.0f : 5.0f) * k;
        // A token's bar sits on its top edge, as wide as the token: it moves with the token.
        const TokenMarks marks = MarksOf(tk.x, tk.y, tk.size, h, hero);
        if (token) w = marks.bar.w;
        const float barY = token ? marks.bar.y : s->y;
        // A structure at the edge of the picture keeps its whole bar on screen.
        if (structure)
            s->x = std::clamp(s->x, w * 0.5f + 4, std::max(w * 0.5f + 4, proj_.cx * 2 - w * 0.5f - 4));
        const Rgba side = SideColor(e->team);
        // A unit's bar shows once it has been hurt; structures always show theirs.
        if (structure || share < 1)
            bars_.push_back({{s->x - w * 0.5f - 1, barY - 1, w + 2, h + 2},
                             {s->x - w * 0.5f, barY, w * share, h},
                             e->team == qb::Team::blue});
        // The level badge: structures always; outside a crowd (or when the data asks for them)
        // heroes always and wave units with their bar. On a token it sits on the token's lower
        // right corner, so it can only belong to that token.
        const int level = presenter.LevelOf(*e);
        if (token && (hero || (share < 1 && (!crowded || crowdOptions.levelsInCrowd)))) {
            const float r = marks.badgeRadius;
            const SDL_FPoint at = marks.level;
            levels_.push_back({at, r, level, hero, e->team == qb::Team::blue});
            // The row bonus the hero took from its board row, on the other corner.
            if (hero && pictures)
                if (const auto* heroPart = go->GetComponent<qb::Hero>();
                    heroPart && !heroPart->rowSprite.empty()) {
                    const auto& ui = Presentation().pictures.ui;
                    if (auto it = ui.find(heroPart->rowSprite); it != ui.end())
                        badges_.push_back(
                            {&it->second, marks.row, {40, 44, 60, 255}, std::max(12, int(r * 1.7f) / 2 * 2)});
                }
        } else if (structure) {
            // A structure's castle level sits on its body, large, in its side's colour.
            const float lv = 18.0f * k;
            auto body = proj_(go->position() + Vec3{0, look.height * go->lossyScale().y * 0.55f, 0});
            if (body) {
                plates_.push_back({{body->x - lv * 0.5f, body->y - lv * 0.5f, lv, lv}, Shade(side, 0.5f)});
                text(std::to_string(level), *body, std::max(11, int(13 * k)), {255, 255, 255, 255});
                reserved_.push_back({body->x, body->y, lv + 4, lv + 4});
            }
        }
        if (structure) {
            const SDL_FPoint hpAt{s->x, barY - 10 * k};
            text(std::to_string(int(std::clamp(e->hp, 0.0f, 2e9f))), hpAt, 12, {255, 255, 255, 255});
            // The health text and the bar are kept clear of floating numbers.
            reserved_.push_back({hpAt.x, hpAt.y, 48, 16});
            reserved_.push_back({s->x, barY + h * 0.5f, w + 2, h + 2});
            const std::string& picture = pictures ? PictureOf(*d.tmpl) : kNoPicture;
            if (!picture.empty())
                badges_.push_back({&picture, {s->x + w * 0.5f + 14, barY + h * 0.5f}, side, 24});
        }
    }
    for (const Bar& b : bars_) p.Rect(b.frame.x, b.frame.y, b.frame.w, b.frame.h, {20, 20, 20, 255});
    for (const bool blue : {true, false})
        for (const Bar& b : bars_)
            if (b.blue == blue)
                p.Rect(b.fill.x, b.fill.y, b.fill.w, b.fill.h,
                       blue ? Rgba{80, 160, 255, 255} : Rgba{255, 80, 70, 255});
    for (const Plate& pl : plates_) {
        const SDL_FRect& r = pl.box;
        p.RoundRect(r.x - 2, r.y - 2, r.w + 4, r.h + 4, 5, {255, 215, 90, 255});
        p.RoundRect(r.x, r.y, r.w, r.h, 4, pl.fill);
    }
    for (const LevelBadge& l : levels_) DrawLevel(p, l);
    p.Flush();
    for (const Badge& b : badges_)
        p.Image(icons.Badge(*b.picture, b.plate, {255, 255, 255, 255}, {255, 255, 255, 255}, b.size), b.at.x,
                b.at.y);
    for (const PendingText& t : texts_) p.Text(t.text, t.at.x, t.at.y, t.size, t.col, Align::Center, true);

    // The floating numbers: each where its hit was, then moved clear of the structures' texts
    // and of the numbers before it.
    struct Shown {
        const FloatingNumber* n;
        Rgba col;
        int size;
    };
    std::vector<Shown> shown;
    numbers_.clear();
    for (const FloatingNumber& n : presenter.floating()) {
        float t = n.age / n.life;
        auto s = proj_(n.world + Vec3{0, t * 1.5f, 0});
        if (!s) continue;
        Rgba col{255, 255, 255, 255};
        int size = 14;
        switch (n.kind) {
            case qb::FloatingKind::Damage:
                col = {255, 245, 230, 255};
                break;
            case qb::FloatingKind::Critical:
                col = {255, 150, 40, 255};
                size = 20;
                break;
            case qb::FloatingKind::Heal:
                col = {90, 255, 120, 255};
                break;
            case qb::FloatingKind::Mana:
                col = {200, 130, 255, 255};
                size = 16;
                break;
            case qb::FloatingKind::CriticalText:
                col = {255, 90, 40, 255};
                size = 16;
                break;
        }
        col.a = uint8_t(255 * (1 - t * t));
        shown.push_back({&n, col, size});
        numbers_.push_back({s->x, s->y, float(n.text.size()) * float(size) * 0.62f + 4, float(size) + 2});
    }
    Declutter(numbers_, reserved_);
    for (size_t i = 0; i < shown.size(); ++i)
        p.Text(shown[i].n->text, numbers_[i].cx, numbers_[i].cy, shown[i].size, shown[i].col, Align::Center,
               true);
    p.Flush();
}

}  // namespace frontend
