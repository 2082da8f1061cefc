#include "frontend/battle_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/battle_scene.h"
#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero_spawner.h"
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
    static const char* kNames[] = {"Brannoc", "Ysolde", "Tavik",   "Merrow",
                                   "Quennel", "Oswin",  "Halvard", "Isra"};
    MatchNames n;
    engine::Random& r = scene.world.presentationRandom;
    n.playerName = std::move(playerName);
    n.playerRating = playerRating;
    n.enemyName = kNames[r.Range(0, int(std::size(kNames)))];
    n.enemyRating = ShownEnemyRating(playerRating, r.Range(-0.05f, 0.2f));
    n.tutorialCompleted = tutorialCompleted;
    return n;
}

BattleView::BattleView(qb::BattleScene& scene, const BattleViewOptions& o)
    : scene_(scene), canvas_(float(o.width), float(o.height)), presenter_(scene) {
    // The field is seen above the board; the camera that places heroes is the same one.
    scene.ctx.camera.width = float(o.width);
    scene.ctx.camera.height = float(o.height) - kBoardAreaHeight;
    hud_ = std::make_unique<BattleHud>(canvas_, *scene.game, o.names);
    hud_->onRestart = [this] {
        if (onRestart) onRestart();
    };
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
            card->raycastTarget = false;
            card->sprite = BoardView::CardSprite(int(hero.hero.value_or(qb::Heroes::Tank)), level, false);
        };
    }
    // The field element answers the pointer only where the camera sees the field.
    hud_->field->hitTest = [&scene](ui::Vec2 p) {
        engine::Ray ray = scene.ctx.camera.ScreenPointToRay(p.x, p.y);
        auto hit = engine::RayPlaneY(ray, 0);
        if (!hit) return false;
        const auto& sd = scene.ctx.data->scene;
        return std::fabs(hit->x) <= sd.fieldHalfWidth + 1 && std::fabs(hit->z) <= sd.fieldHalfLength + 1;
    };
    scene.world.input.keyboardPresent = true;
    canvas_.Layout();
    if (auto* t = qb::TutorialManager::tutorialManager) {
        tutorial_ = std::make_unique<TutorialView>(canvas_, *t, qb::StepScene::Core);
        if (scene.board) tutorial_->SetBattle(scene.board->gameObject()->GetComponent<qb::BattleTutorial>());
    }
}

BattleView::~BattleView() = default;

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
    canvas_.PointerDown({x, y}, id);
}
void BattleView::PointerMove(float x, float y, int id) {
    canvas_.PointerMove({x, y}, id);
}
void BattleView::PointerUp(float x, float y, int id) {
    canvas_.PointerUp({x, y}, id);
}

void BattleView::KeyDown(engine::Key key) {
    scene_.world.input.keyboardPresent = true;
    scene_.world.input.Press(key);
}

void BattleView::AfterStep(float realDelta) {
    presenter_.Update();
    if (sounds_) sounds_->Update();
    hud_->Update(realDelta);
    if (board_) board_->Sync();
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

bool BattleView::PaintSprite(Painter& p, const std::string& sprite, const ui::Rect& r, bool grey,
                             float alpha) {
    auto a = [alpha](int v) { return uint8_t(std::clamp(float(v) * alpha, 0.0f, 255.0f)); };
    IconCache& icons = p.icons();
    // An icon centred in a box, whole pixels in steps of two so few textures serve every card.
    auto icon = [&](const std::string& name, float cx, float cy, float box, Rgba ink) {
        if (name.empty()) return false;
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
        SDL_FPoint d[4] = {{r.x + r.w * 0.5f, r.y},
                           {r.x + r.w, r.y + r.h * 0.5f},
                           {r.x + r.w * 0.5f, r.y + r.h},
                           {r.x, r.y + r.h * 0.5f}};
        p.Polygon(d, 4, grey ? Rgba{120, 120, 120, a(255)} : Rgba{170, 90, 255, a(255)});
        return true;
    }
    auto heroLook = [this](int kind) -> const qb::Look* {
        std::string name = std::string(qb::EnumName(qb::Heroes(kind))) + "Blue";
        const qb::ObjectTemplate* t = scene_.ctx.data->templates.Find(name);
        return t ? &t->look : nullptr;
    };
    if (sprite.rfind("hero:", 0) == 0) {
        auto h = qb::EnumFromName<qb::Heroes>(sprite.substr(5));
        if (!h) return false;
        const qb::Look* look = heroLook(int(*h));
        Rgba col = look ? ParseColor(look->color, a(255)) : Rgba{120, 120, 140, a(255)};
        p.RoundRect(r.x, r.y, r.w, r.h, 8, Shade(col, 0.6f));
        p.Circle(r.x + r.w * 0.5f, r.y + r.h * 0.45f, std::min(r.w, r.h) * 0.36f, col, 16);
        if (!icon(HeroPicture(*h), r.x + r.w * 0.5f, r.y + r.h * 0.45f, std::min(r.w, r.h) * 0.6f,
                  {255, 255, 255, 255}) &&
            look)
            p.Text(look->label, r.x + r.w * 0.5f, r.y + r.h * 0.45f, 12, {255, 255, 255, a(255)},
                   Align::Center, true);
        return true;
    }
    if (sprite.rfind("card:", 0) == 0) {
        int kind = 0, level = 1;
        char greyFlag[8] = {};
        std::sscanf(sprite.c_str(), "card:%d:%d:%7s", &kind, &level, greyFlag);
        grey = grey || std::string(greyFlag) == "grey";
        const qb::Look* look = heroLook(kind);
        Rgba col = look ? ParseColor(look->color, a(255)) : Rgba{120, 120, 140, a(255)};
        if (grey) col = Rgba{90, 90, 100, a(255)};
        p.RoundRect(r.x, r.y, r.w, r.h, 9, Shade(col, 0.55f));
        p.RoundRect(r.x + 3, r.y + 3, r.w - 6, r.h * 0.62f, 7, col);
        const Rgba ink = grey ? Rgba{170, 170, 175, 255} : Rgba{255, 255, 255, 255};
        if (!icon(kind >= 0 && kind < qb::EnumNames<qb::Heroes>::count ? HeroPicture(qb::Heroes(kind)) : "",
                  r.x + r.w * 0.5f, r.y + 3 + r.h * 0.31f, std::min(r.w - 6, r.h * 0.62f) * 0.86f, ink) &&
            look)
            p.Text(look->label, r.x + r.w * 0.5f, r.y + r.h * 0.34f, r.w > 50 ? 15 : 10,
                   {255, 255, 255, a(255)}, Align::Center, true);
        // The merge level badge: one pip per level, the number from the highest level on.
        const float pip = std::max(3.0f, r.w / 16);
        float x0 = r.x + r.w * 0.5f - float(level - 1) * pip * 1.25f;
        for (int i = 0; i < level; ++i)
            p.Circle(x0 + float(i) * pip * 2.5f, r.y + r.h * 0.83f, pip,
                     grey ? Rgba{150, 150, 150, a(255)} : Rgba{255, 215, 80, a(255)}, 8);
        if (r.w > 50) {
            p.Circle(r.x + r.w - 11, r.y + 11, 8, {20, 24, 36, a(220)}, 12);
            p.Text(std::to_string(level), r.x + r.w - 11, r.y + 11, 11, {255, 255, 255, a(255)},
                   Align::Center, true);
        }
        return true;
    }
    if (sprite == "shadow") return true;
    return false;
}

void BattleView::Draw(Painter& p) {
    p.Clear({52, 74, 48, 255});
    scenePainter_.Draw(p, scene_, presenter_, CurrentDrag());
    DrawUiTree(p, canvas_,
               [this](Painter& pp, const std::string& s, const ui::Rect& r, bool grey, float alpha) {
                   return PaintSprite(pp, s, r, grey, alpha);
               });
}

}  // namespace frontend
