#include "frontend/game_view.h"

#include "battle/battle_scene.h"
#include "frontend/audio.h"
#include "game/game_app.h"
#include "game/online_view.h"
#include "meta/core/session.h"

namespace frontend {

namespace {

// The battle screen names its buttons for the battle-only mode, where they start a new battle.
void Relabel(engine::ui::Element* within, const std::string& button, const std::string& label) {
    if (!within) return;
    engine::ui::Element* b = within->name == button ? within : within->FindChild(button);
    if (!b) return;
    if (auto* t = dynamic_cast<engine::ui::Text*>(b->FindChild("Label"))) t->text = label;
}

}  // namespace

GameView::GameView(qb::GameApp& app, int width, int height)
    : app_(app),
      width_(width),
      height_(height),
      loading_(width, height),
      meta_(app.session(), app.battleData(), width, height, &app.metaData().uiOptions) {
    meta_.onlineServices = [&app] { return app.OnlineServices(); };
    // The fight button presses the meta scene's, so the tutorial's last step sees the press.
    meta_.onFight = [this] {
        if (auto* b = app_.session().tutorial.FindButton("Fight"))
            b->Press();
        else
            app_.StartFight();
    };
    meta_.onRetry = [this] {
        auto* watchdog = app_.ConnectionWatchdog();
        if (watchdog && watchdog->retryInteractable) (void)watchdog->OnRelogin();
    };
    meta_.onPlayOffline = [this] {
        if (auto* watchdog = app_.ConnectionWatchdog()) watchdog->Dismiss();
    };
    sceneLoaded_ = app.OnSceneLoaded.Subscribe([this](const std::string& name) { OnSceneLoaded(name); });
    // Made after the loop started: the scene running now gets its screen as if it had just loaded.
    OnSceneLoaded(app.CurrentSceneName());
}

GameView::~GameView() = default;

void GameView::OnSceneLoaded(const std::string& name) {
    // The old battle is already gone when its successor loads; its view must not outlive it by
    // more than this call.
    battle_.reset();
    if (name == qb::kMetaSceneName) meta_.OnMetaLoaded();
    if (name == qb::kMetaSceneName && audio_) audio_->PlayMusic(qb::MusicKind::Meta);
    qb::BattleScene* scene = app_.Battle();
    if (name != qb::kGameSceneName || !scene || !scene->game) return;
    qb::Session& s = app_.session();
    BattleViewOptions o;
    o.width = width_;
    o.height = height_;
    const bool tutorialCompleted = s.saveManager.save && s.saveManager.save->isTutorialCompleted;
    o.names = PickMatchNames(*scene, s.saveManager.CurrentName(), s.rating.Rating, tutorialCompleted);
    o.names.seasonBank = float(s.season.seasonPointsBank);
    o.names.fightsCompleted = s.meta.fightCount;
    o.motion = motion;
    o.tutorial = &s.tutorial;
    battle_ = std::make_unique<BattleView>(*scene, o);
    if (audio_) battle_->SetAudio(audio_);
    // In the game, the result panel's button and the restart button both lead back to the meta
    // scene; a new fight starts from there.
    battle_->onRestart = [this] { app_.LeaveBattle(); };
    Relabel(battle_->hud().resultScreen, "Continue", "CONTINUE");
    Relabel(battle_->hud().restartButton, "Restart", "LEAVE");
    // Seeing the opponent's hidden board is a development view.
    if (battle_->hud().aiToggleButton) battle_->hud().aiToggleButton->SetActive(app_.DevMode());
}

void GameView::SetAudio(Audio* audio) {
    audio_ = audio;
    // The settings' sliders set the volumes, from the profile's values on, at once.
    if (audio_) {
        audio_->SetVolume(meta_.settings().soundSlider->value());
        audio_->SetMusicVolume(meta_.settings().musicSlider->value());
        meta_.onSoundVolume = [this](float v) {
            if (audio_) audio_->SetVolume(v);
        };
        musicVolume_ = meta_.settings().musicSlider->onValueChanged.Subscribe([this](float v) {
            if (audio_) audio_->SetMusicVolume(v);
        });
        // A coin home in the bar rings; a gem a brighter tone.
        meta_.flyingCoins().onCoinSound = [this](bool gem) {
            if (audio_) audio_->Play(gem ? SoundCue::Gem : SoundCue::Coin);
        };
        if (app_.CurrentSceneName() == qb::kMetaSceneName) audio_->PlayMusic(qb::MusicKind::Meta);
    }
    if (battle_ && audio_) battle_->SetAudio(audio_);
}

GameView::Screen GameView::screen() const {
    if (app_.LoadingBar()) return Screen::Loading;
    if (battle_) return Screen::Battle;
    if (app_.CurrentSceneName() == qb::kMetaSceneName) return Screen::Meta;
    return Screen::Loading;
}

engine::ui::Canvas& GameView::canvas() {
    switch (screen()) {
        case Screen::Battle:
            return battle_->canvas();
        case Screen::Meta:
            return meta_.canvas();
        case Screen::Loading:
            break;
    }
    return loading_.canvas();
}

// The meta screen reads swipes from the same pointer.
void GameView::PointerDown(float x, float y, int id) {
    taps_.Down(canvas(), {x, y}, id);
    if (screen() == Screen::Meta)
        meta_.PointerDown(x, y, id);
    else
        canvas().PointerDown({x, y}, id);
}
void GameView::PointerMove(float x, float y, int id) {
    if (screen() == Screen::Meta)
        meta_.PointerMove(x, y, id);
    else
        canvas().PointerMove({x, y}, id);
}
void GameView::PointerUp(float x, float y, int id) {
    // Every button of every screen answers a tap with the same click.
    if (taps_.Up(canvas(), {x, y}, id) && audio_) audio_->Play(SoundCue::Click);
    if (screen() == Screen::Meta)
        meta_.PointerUp(x, y, id);
    else
        canvas().PointerUp({x, y}, id);
}

void GameView::KeyDown(engine::Key key) {
    app_.CurrentWorld().input.Press(key);
}

void GameView::AfterStep(float realDelta) {
    // The battle view follows its scene through the loading screen that ends it, so its tree is
    // current whenever it shows.
    if (battle_) battle_->AfterStep(realDelta);
    meta_.Refresh(realDelta);
    auto* watchdog = app_.ConnectionWatchdog();
    meta_.ShowConnectionPopup(watchdog && watchdog->Shown(), watchdog && watchdog->RetryVisible(),
                              watchdog && watchdog->retryInteractable);
    loading_.Refresh(app_.LoadingBar().value_or(0));
}

void GameView::Draw(Painter& painter) {
    switch (screen()) {
        case Screen::Battle:
            battle_->Draw(painter);
            return;
        case Screen::Meta:
            meta_.Draw(painter);
            return;
        case Screen::Loading:
            loading_.Draw(painter);
            return;
    }
}

}  // namespace frontend
