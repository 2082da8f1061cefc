/*
 * Runs one battle's screen on a single UI canvas that the HUD, the board and the tutorial layer
 * share. Input goes to that canvas and to the world's key state; a later scene step and AfterStep
 * carry the results back to the screen. AfterStep aims the camera, updates the presentation state
 * and the elements, and lays the canvas out, so Draw can paint the field and then the tree from
 * settled positions. Draw also leaves behind the list of heroes it painted, which the next
 * AfterStep turns into named markers. The view keeps references to the scene, so the scene must
 * outlive it.
 */
#include "frontend/battle_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/battle_scene.h"
#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "engine/world.h"
#include "frontend/audio.h"
#include "frontend/icons.h"
#include "frontend/sound_battle.h"
#include "frontend/ui_painter.h"
#include "tutorial/battle_tutorial.h"

namespace frontend {

namespace ui = engine::ui;

MatchNames PickMatchNames(qb::BattleScene& scene, std::string playerName, int playerRating,
                          bool tutorialCompleted) {
    // The range drawn below takes its end from the array's size, so names can be added here
    // without touching other code.
    static const char* kNames[] = {"Brannoc", "Ysolde", "Tavik",   "Merrow",
                                   "Quennel", "Oswin",  "Halvard", "Isra"};
    MatchNames n;
    engine::Random& r = scene.world.presentationRandom;
    n.playerName = std::move(playerName);
    n.playerRating = playerRating;
    // The name is drawn before the rating offset from the same generator; swapping the two draws
    // would change what a given seed shows.
    n.enemyName = kNames[r.Range(0, int(std::size(kNames)))];
    n.enemyRating = ShownEnemyRating(playerRating, r.Range(-0.05f, 0.2f));
    n.tutorialCompleted = tutorialCompleted;
    return n;
}

BattleView::BattleView(qb::BattleScene& scene, const BattleViewOptions& o)
    : scene_(scene), canvas_(float(o.width), float(o.height)), presenter_(scene), framing_(o.framing) {
    presenter_.motion = o.motion;
    showRoles_ = o.names.fightsCompleted < Presentation().tips.rolesUntilFights;
    // The field is seen above the board; the camera that places heroes is the same one.
    scene.ctx.camera.width = float(o.width);
    // The board strip is taken off the height, so the camera's rays, the framing and the field
    // rectangle that Draw leaves uncleared all share this smaller viewport.
    scene.ctx.camera.height = float(o.height) - kBoardAreaHeight;
    hud_ = std::make_unique<BattleHud>(canvas_, *scene.game, o.names);
    hud_->motion = o.motion;
    // Asked for at call time rather than copied, so the HUD gets the counts as they stand. The
    // callbacks here capture `this`, which works because the view cannot be copied or moved.
    hud_->facts = [this] { return presenter_.Facts(); };
    // Looks up the view's own onRestart at each press, so the owner may set it after construction
    // or leave it empty.
    hud_->onRestart = [this] {
        if (onRestart) onRestart();
    };
    // A scene may have no board. Then there is no BoardView, the buy and upgrade callbacks stay
    // unset, and CurrentDrag returns its defaults.
    if (scene.board) {
        board_ = std::make_unique<BoardView>(*hud_, *scene.board);
        qb::UIHeroSpawner* b = scene.board;
        // The HUD's buttons give the match its commands, which press the board's buttons, so the
        // tutorial's locks and steps see every press.
        qb::BattleCommands* commands = &scene.commands;
        hud_->onBuy = [commands] { commands->Execute(qb::BattleCommand::Buy()); };
        hud_->onCastleUpgrade = [commands] { commands->Execute(qb::BattleCommand::Upgrade()); };
        subs_.push_back(b->OnBuySound.Subscribe([this] { presenter_.onSound.Invoke(SoundCue::Buy); }));
        // The opponent's cards look like the player's.
        hud_->aiDrawer.makeCard = [](ui::Element* slot, const qb::ObjectTemplate& hero, int level) {
            auto* card = slot->Add<ui::Image>("AICard");
            card->Stretch(1);
            // The picture must not catch the pointer, since it is there for display alone.
            card->raycastTarget = false;
            card->sprite = BoardView::CardSprite(int(hero.hero.value_or(qb::Heroes::Tank)), level, false);
        };
    }
    // The field element answers the pointer only where the camera sees the field.
    hud_->field->hitTest = [&scene](ui::Vec2 p) {
        // Casts the screen point onto the ground plane y = 0 and accepts one unit beyond each
        // edge: with a half width of 5, x from -6 to 6 counts as field. A ray that misses the
        // plane is no hit.
        engine::Ray ray = scene.ctx.camera.ScreenPointToRay(p.x, p.y);
        auto hit = engine::RayPlaneY(ray, 0);
        if (!hit) return false;
        const auto& sd = scene.ctx.data->scene;
        return std::fabs(hit->x) <= sd.fieldHalfWidth + 1 && std::fabs(hit->z) <= sd.fieldHalfLength + 1;
    };
    scene.world.input.keyboardPresent = true;
    // The first framing snaps, because there is no earlier front to ease from and a zero delta
    // would not move the camera at all.
    FrameTheFight(0, true);
    canvas_.Layout();
    if (auto* t = o.tutorial) {
        tutorial_ = std::make_unique<TutorialView>(canvas_, *t, qb::StepScene::Core);
        if (scene.board)
            tutorial_->SetBattle(scene.board->gameObject()->GetComponent<qb::BattleTutorial>(), scene.board);
        tutorial_->heroesReleased = [this] { return presenter_.Facts().heroesReleased; };
    }
}

// Defined here, not in the header, because destroying sounds_ needs the full BattleSounds type,
// which the header only forward-declares.
BattleView::~BattleView() = default;

// May be called again, or with null to silence the battle. BattleSounds is built on the given
// audio, so it is remade each time, and the audio must live as long as this view uses it.
void BattleView::SetAudio(Audio* audio) {
    audio_ = audio;
    sounds_ = audio_ ? std::make_unique<BattleSounds>(scene_, *audio_) : nullptr;
    // The sound's on/off lives in the audio, which outlasts this battle: the button starts by
    // showing what the last battle left.
    if (audio_) hud_->ShowSound(audio_->enabled());
    hud_->onSoundChanged = [this](bool on) {
        if (audio_) audio_->SetEnabled(on);
    };
}

void BattleView::PointerDown(float x, float y, int id) {
    // The sounds look at the canvas before the press is handled, while it still shows what the
    // player touched; the handlers may change the tree.
    if (sounds_) sounds_->PointerDown(canvas_, {x, y}, id);
    canvas_.PointerDown({x, y}, id);
}
void BattleView::PointerMove(float x, float y, int id) {
    canvas_.PointerMove({x, y}, id);
}
void BattleView::PointerUp(float x, float y, int id) {
    if (sounds_) sounds_->PointerUp(canvas_, {x, y}, id);
    canvas_.PointerUp({x, y}, id);
}

void BattleView::KeyDown(engine::Key key) {
    scene_.world.input.keyboardPresent = true;
    scene_.world.input.Press(key);
}

// Collects the depth of every living unit by side, the points of our buildings that must stay in
// view, and the front line between the sides, then eases the shown front toward it and aims the
// camera.
void BattleView::FrameTheFight(float realDelta, bool snap) {
    if (!framing_ || !scene_.ctx.data) return;
    const qb::BattleSceneData& sd = scene_.ctx.data->scene;
    FieldFrame f;
    f.fieldHalfWidth = sd.fieldHalfWidth;
    f.fieldHalfLength = sd.fieldHalfLength;
    std::vector<float> blue, red;
    for (engine::GameObject* go : scene_.world.FindWithTag("Unit")) {
        if (!go->activeInHierarchy()) continue;
        auto* e = go->GetComponent<qb::EntityParameters>();
        if (!e || !e->isAlive) continue;
        (e->team == qb::Team::blue ? blue : red).push_back(go->position().z);
    }
    bool haveGates = false;
    for (const char* tag : {"Gates", "Tower"})
        for (engine::GameObject* go : scene_.world.FindWithTag(tag)) {
            auto* e = go->GetComponent<qb::EntityParameters>();
            if (!e || e->team != qb::Team::blue || !go->activeInHierarchy()) continue;
            const engine::Vec3 at = go->position();
            // A building 2 high gets a top of 2 * 1.35 + 1.5 = 4.2, and one of size 2 reaches 1 +
            // 1.8 = 2.8 to each side. Without a template, 4 and 1 stand in for the height and half
            // size.
            const float hgt = e->objectTemplate ? e->objectTemplate->look.height * 1.35f + 1.5f : 4;
            const float half = e->objectTemplate ? e->objectTemplate->look.size * 0.5f : 1;
            // The comma puts both assignments under the condition, so a tower never counts as the
            // gates.
            if (std::string(tag) == "Gates") f.ourGatesZ = at.z, haveGates = true;
            // Its foot, its top with the bar over it, and its sides with the bar's reach.
            f.keep.push_back({at.x - half - 1.8f, 0, at.z});
            f.keep.push_back({at.x + half + 1.8f, 0, at.z});
            f.keep.push_back({at.x, hgt, at.z});
        }
    // With no active blue gates, a point 1.5 inside our end of the field serves: a half length of
    // 10 gives -8.5. The enemy's gates are taken as its mirror image, 8.5, which relies on a field
    // centred on z = 0.
    if (!haveGates) f.ourGatesZ = -sd.fieldHalfLength + 1.5f;
    const float front = FrontLineZ(blue, red, f.ourGatesZ, -f.ourGatesZ);
    const float ease = Presentation().camera.followSeconds;
    // Testing `ease` here also keeps the division below from dividing by zero.
    if (snap || !framed_ || ease <= 0)
        frontZ_ = front;
    else
        frontZ_ += (front - frontZ_) * std::clamp(realDelta / ease, 0.0f, 1.0f);
    framed_ = true;
    f.frontZ = frontZ_;
    engine::Camera& cam = scene_.ctx.camera;
    // Copies back just the position and target, so the viewport set in the constructor stays as it
    // is.
    const engine::Camera framed = FrameCamera(Presentation().camera, cam, f);
    cam.position = framed.position;
    cam.target = framed.target;
}

// The order matters: the presenter is updated before the HUD that reads its facts, and every
// element is changed before the layout. The tutorial syncs last, when this frame's rectangles are
// settled.
void BattleView::AfterStep(float realDelta) {
    FrameTheFight(realDelta, false);
    MarkTheField();
    presenter_.Update();
    if (sounds_) sounds_->Update();
    hud_->Update(realDelta);
    if (board_) {
        board_->Sync();
        // Sync has just added this frame's merges, so they age here too. With motion off, the huge
        // step pushes each burst past its length at once and the list does not grow.
        board_->AgeBursts(presenter_.motion ? realDelta : 1e9f, presenter_.motionOptions.mergeBurstSeconds);
    }
    canvas_.Layout();
    if (tutorial_) tutorial_->Sync();
}

DragVisuals BattleView::CurrentDrag() const {
    DragVisuals d;
    if (!scene_.board) return d;
    const qb::BoardOverlay& o = scene_.board->overlay;
    d.shadowActive = o.underFieldShadow;
    d.arrowActive = o.targetArrowShown;
    d.arrowTarget = o.targetArrowPosition;
    if (scene_.heroSpawnManager) d.pointerField = scene_.heroSpawnManager->worldPosition;
    return d;
}

// Paints the picture a sprite name stands for: "mana", "hero:" with a kind's name, or the "card:"
// form BoardView::CardSprite writes. Returns false for a name or kind it does not know.
bool BattleView::PaintSprite(Painter& p, const std::string& sprite, const ui::Rect& r, bool grey,
                             float alpha) {
    auto a = [alpha](int v) { return uint8_t(std::clamp(float(v) * alpha, 0.0f, 255.0f)); };
    IconCache& icons = p.icons();
    // An icon centred in a box, whole pixels in steps of two so few textures serve every card.
    auto icon = [&](const std::string& name, float cx, float cy, float box, Rgba ink) {
        if (name.empty()) return false;
        // A box of 33 asks for a 32 pixel icon, and one of 5 for the minimum of 8. Fading is
        // applied when the image is drawn, not in the ink, so a fading icon keeps using the same
        // texture.
        SDL_Texture* t = icons.Get(name, ink, std::max(8, int(box * 0.5f) * 2));
        if (!t) return false;
        p.Image(t, cx, cy, a(255));
        return true;
    };
    if (sprite == "mana") {
        const auto& ui = Presentation().pictures.ui;
        auto it = ui.find("mana");
        const Rgba ink = grey ? Rgba{120, 120, 120, 255} : Rgba{190, 120, 255, 255};
        if (it != ui.end() && icon(it->second, r.x + r.w * 0.5f, r.y + r.h * 0.5f, std::min(r.w, r.h), ink))
            return true;
        // Falls back to a plain diamond when the data names no mana icon or its texture cannot be
        // had.
        SDL_FPoint d[4] = {{r.x + r.w * 0.5f, r.y},
                           {r.x + r.w, r.y + r.h * 0.5f},
                           {r.x + r.w * 0.5f, r.y + r.h},
                           {r.x, r.y + r.h * 0.5f}};
        p.Polygon(d, 4, grey ? Rgba{120, 120, 120, a(255)} : Rgba{170, 90, 255, a(255)});
        return true;
    }
    if (sprite.rfind("hero:", 0) == 0) {
        auto h = qb::EnumFromName<qb::Heroes>(sprite.substr(5));
        if (!h) return false;
        // The hero's face on a dark card of its colour, as on the board.
        p.RoundRect(r.x, r.y, r.w, r.h, 8, Shade(FaceOf(*h).colour, 0.45f));
        PaintHeroFace(p, *h, r.x + r.w * 0.5f, r.y + r.h * 0.5f, std::min(r.w, r.h) * 0.86f, grey, alpha);
        return true;
    }
    if (sprite.rfind("card:", 0) == 0) {
        int kind = 0, level = 1;
        char greyFlag[8] = {};
        // "card:2:3:grey" reads as kind 2, level 3, grey; without the last part the flag stays
        // empty. The width of 7 leaves room for the terminator in the 8 byte buffer.
        std::sscanf(sprite.c_str(), "card:%d:%d:%7s", &kind, &level, greyFlag);
        grey = grey || std::string(greyFlag) == "grey";
        // The kind comes from text, so it is checked before the cast to the enum.
        if (kind < 0 || kind >= qb::EnumNames<qb::Heroes>::count) return false;
        const qb::Heroes hero = qb::Heroes(kind);
        const HeroFace face = FaceOf(hero);
        Rgba col = grey ? GreyOf(face.colour) : face.colour;
        col.a = a(255);
        // The card: a dark body of the hero's colour, its face, its name (and, for a new player,
        // what it does), and its merge level in pips and as a number.
        p.RoundRect(r.x, r.y, r.w, r.h, 9, Shade(col, 0.42f));
        // On the board's 72 by 72 card the height decides: the smaller of 56.2 and 40.3. That puts
        // the name about 52 down, leaving the strip below for the role or the pips.
        const float faceSize = std::min(r.w * 0.78f, r.h * 0.56f);
        PaintHeroFace(p, hero, r.x + r.w * 0.5f, r.y + 4 + faceSize * 0.5f, faceSize, grey, alpha);
        const Rgba ink{255, 255, 255, a(grey ? 170 : 255)};
        const bool small = r.w < 50;
        const float nameY = r.y + 6 + faceSize + (small ? 4 : 6);
        if (!small) p.Text(face.name, r.x + r.w * 0.5f, nameY, r.w > 64 ? 11 : 10, ink, Align::Center, true);
        if (showRoles_ && !small && !face.role.empty())
            p.Text(face.role, r.x + r.w * 0.5f, nameY + 11, 9, {255, 230, 150, a(grey ? 150 : 235)},
                   Align::Center, false);
        const float pip = std::max(2.5f, r.w / 22);
        const float pipY = r.y + r.h - pip - 4;
        // Pips stand 2.5 radii apart, centred as a row: at level 3 with a radius of 4 they sit at
        // -10, 0 and 10 from the middle.
        float x0 = r.x + r.w * 0.5f - float(level - 1) * pip * 1.25f;
        // The role text takes the same strip as the pips, so they give way when it is shown; the
        // number in the corner still tells the level.
        if (!showRoles_ || small || face.role.empty())
            for (int i = 0; i < level; ++i)
                p.Circle(x0 + float(i) * pip * 2.5f, pipY, pip,
                         grey ? Rgba{150, 150, 150, a(255)} : Rgba{255, 215, 80, a(255)}, 8);
        if (!small) {
            p.Circle(r.x + r.w - 11, r.y + 11, 9, {20, 24, 36, a(230)}, 12);
            p.Text(std::to_string(level), r.x + r.w - 11, r.y + 11, 12, {255, 215, 80, a(255)}, Align::Center,
                   true);
        } else {
            p.Text(std::to_string(level), r.x + r.w - 7, r.y + 7, 9, {255, 215, 80, a(255)}, Align::Center,
                   true);
        }
        return true;
    }
    // Known but deliberately left unpainted: true keeps it from being reported as an unknown
    // sprite.
    if (sprite == "shadow") return true;
    return false;
}

void BattleView::DrawMoments(Painter& p) {
    // A merge bursts out of the card it raised: a gold ring that spreads and sparks that fly.
    const float length = presenter_.motionOptions.mergeBurstSeconds;
    // A length of zero turns bursts off and must not reach the division below.
    if (board_ && length > 0)
        for (const BoardView::Burst& b : board_->bursts()) {
            const float t = std::clamp(b.age / length, 0.0f, 1.0f);
            const auto alpha = uint8_t(255 * (1 - t));
            // Halfway through, the ring has grown from 24 to 44 on its way to 64, the sparks have
            // shrunk from 5.5 to 3.5 and the opacity is down to 127.
            const float r = 24 + 40 * t;
            for (int i = 0; i < 10; ++i) {
                // Ten sparks, 36 degrees apart; adding t turns the whole ring by one radian over
                // its life.
                const float a = 6.2831853f * float(i) / 10 + t;
                p.Circle(b.at.x + std::cos(a) * r, b.at.y + std::sin(a) * r, 4 * (1 - t) + 1.5f,
                         {255, 215, 80, alpha}, 6);
            }
            p.Circle(b.at.x, b.at.y, 30 * t + 6, {255, 240, 170, uint8_t(alpha / 3)}, 20);
        }
}

void BattleView::Draw(Painter& p) {
    // The field paints every pixel of its part of the screen, so only the rest is cleared.
    const engine::Camera cam = presenter_.DrawCamera();
    const SDL_Rect field{0, 0, int(cam.width), int(cam.height)};
    p.Clear({52, 74, 48, 255}, &field);
    scenePainter_.Draw(p, scene_, presenter_, CurrentDrag());
    DrawUiTree(p, canvas_,
               [this](Painter& pp, const std::string& s, const ui::Rect& r, bool grey, float alpha) {
                   return PaintSprite(pp, s, r, grey, alpha);
               });
    // Drawn after the tree, so bursts lie over the cards they come from.
    if (presenter_.motion) DrawMoments(p);
}

// Reads what the last Draw recorded, so the markers trail the field by one frame and show nothing
// before the first Draw.
void BattleView::MarkTheField() {
    if (!markers_) {
        markers_ = hud_->worldUI->Add("FieldMarkers");
        markers_->Stretch();
        markers_->raycastTarget = false;
        unitsMarker_ = markers_->Add("FieldUnits");
        unitsMarker_->raycastTarget = false;
    }
    const auto& shown = scenePainter_.lastHeroes;
    unitsMarker_->name = "FieldUnits:" + std::to_string(scenePainter_.lastUnits[0]) + ":" +
                         std::to_string(scenePainter_.lastUnits[1]);
    // Markers are reused and their number never shrinks: after a frame with five heroes, one with
    // three leaves two switched off for later.
    while (heroMarkers_.size() < shown.size()) {
        auto* m = markers_->Add("FieldHero");
        m->raycastTarget = false;
        heroMarkers_.push_back(m);
    }
    for (size_t i = 0; i < heroMarkers_.size(); ++i) {
        ui::Element* m = heroMarkers_[i];
        const bool used = i < shown.size();
        if (m->activeSelf() != used) m->SetActive(used);
        if (!used) continue;
        const auto& h = shown[i];
        // A red level 2 Tank gives "FieldHero:Tank:2:red". The name is rewritten every frame
        // because the same marker may stand for another hero next time.
        m->name = "FieldHero:" + std::string(qb::EnumName(qb::Heroes(h.kind))) + ":" +
                  std::to_string(h.level) + ":" + (h.team == int(qb::Team::red) ? "red" : "blue");
        // Place is given a centre while the box holds its top left corner: x 100 and width 40 give
        // 120.
        m->Place(0, 0, h.box.w, h.box.h, h.box.x + h.box.w * 0.5f, h.box.y + h.box.h * 0.5f);
    }
}

}  // namespace frontend
