// The battle screen built from the UI tree: mana counter, match timer, buy button, castle upgrade
// button, the double-mana badge and the final countdown, the pre-match panel, the three result
// panels, the mute toggle, the restart button and the opponent's board view. It only shows what
// the match decided (its BattleHudModel, from the match state and the economy) and sends the
// player's presses through the economy's own operations. No drawing here: the window paints the tree, a test
// presses it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "battle/opponent/ai_default.h"
#include "config/battle_types.h"
#include "engine/ref.h"
#include "engine/ui/ui.h"
#include "frontend/battle_story.h"

namespace qb {
class GameManager;
}

namespace frontend {

namespace ui = engine::ui;

// The board and the buttons take this much of the bottom of the screen; the field is drawn above.
inline constexpr float kBoardAreaHeight = 300;

// Who is playing, picked once at match start.
struct MatchNames {
    std::string playerName = "Player";
    int playerRating = 0;
    std::string enemyName = "Rival";
    int enemyRating = 0;
    bool tutorialCompleted = true;
    // What is left in the season bank; the season points shown never exceed it.
    float seasonBank = 1e9f;
    // Battles the player finished before this one: a new player's cards say what each hero does.
    int fightsCompleted = 1000;
};

// The cosmetic opponent rating shown on the panels: the player's rating times (1 + r), r drawn
// from -0.05 to 0.2, truncated.
int ShownEnemyRating(int playerRating, float r);

// One result panel (defeat, win or draw).
class ResultScreen {
public:
    ui::Element* root = nullptr;
    ui::Text* matchOverText = nullptr;
    ui::Text *goldAmountText = nullptr, *ratingAmountText = nullptr, *seasonAmountText = nullptr;
    ui::Text* seasonCaptionText = nullptr;  // "Season points", or why there are none
    ui::Element* seasonPointsReward = nullptr;
    std::array<ui::Image*, 5> enemyTeam{}, myTeam{};
    std::array<ui::Text*, 5> enemyTeamLevel{}, myTeamLevel{};
    ui::Slider *healsRedProgressBar = nullptr, *healsBlueProgressBar = nullptr;
    ui::Text *enemyHp = nullptr, *myHp = nullptr;
    ui::Text *playerName = nullptr, *playerRating = nullptr, *enemyName = nullptr, *enemyRating = nullptr;
    // Whose deck each row is, in the side's colour: "YOU" with the player's name, and the rival's.
    ui::Text *myTeamLabel = nullptr, *enemyTeamLabel = nullptr;
    // The towers each side lost, and on a defeat one tip from how the player played.
    ui::Text* towersText = nullptr;
    ui::Text* tipText = nullptr;

    void Build(ui::Element* parent, const std::string& panelName);
    void InitMatchOverText(int resultCode);
    void InitRewards(int gold, int rating, int seasonPoints, const qb::GameManager& game,
                     const MatchNames& names);
    // What happened on the field: the towers destroyed on each side, and the tip (empty: none).
    void ShowStory(const MatchFacts& facts, const std::string& tip);
};

// The opponent's board, mirrored into a hidden panel: twelve slot nodes and the red mana.
class AIDrawer : public qb::IAIBoardView {
public:
    ui::Element* aiField = nullptr;
    std::vector<ui::Element*> aiSlots;
    ui::Text* manaCount = nullptr;
    bool isAIFieldActive = false;
    const qb::AIDefault* ai = nullptr;
    // The look of a card of a hero kind (the board view supplies the player's card look).
    std::function<void(ui::Element* slot, const qb::ObjectTemplate& hero, int level)> makeCard;

    void ReDrawAiField() override;
    void DrawAiField();
    void InstantiateCard(ui::Element* aiSlot, const qb::UISlotData& data);
    void ChangeAiFieldActiveStatus();
};

class BattleHud {
public:
    BattleHud(ui::Canvas& canvas, qb::GameManager& game, MatchNames names);
    ~BattleHud();
    BattleHud(const BattleHud&) = delete;
    BattleHud& operator=(const BattleHud&) = delete;

    // Once a frame after the match stepped: copies the match's figures into the tree.
    // `realDelta` runs the pre-match panel, which shows while the match is already running.
    void Update(float realDelta);

    // The buy button's press. The board sets it to its own buy; until then the match economy is
    // asked directly with the same checks.
    std::function<void()> onBuy;
    // The castle button's press, set the same way; the economy's upgrade until then.
    std::function<void()> onCastleUpgrade;
    // The restart button, once its confirm panel was answered LEAVE, and the result screen's
    // button (the scene reload belongs to whoever runs the scene).
    std::function<void()> onRestart;
    // The mute toggle: true when the sound is on.
    std::function<void(bool)> onSoundChanged;

    ui::Canvas& canvas;
    qb::GameManager& game;
    MatchNames names;

    // The tree, named as the battle screen names them.
    ui::Image* field = nullptr;  // tagged "Field": the battlefield behind every panel
    ui::Element* worldUI = nullptr;
    ui::Element* hudRoot = nullptr;
    ui::Element* boardRoot = nullptr;  // the player's board area (slots are the board view's)
    ui::Text* manaCounter = nullptr;
    ui::Text* endsInTimerUI = nullptr;
    ui::Button* buyButton = nullptr;
    ui::Image* buyManaIcon = nullptr;
    ui::Text* buyPrice = nullptr;
    ui::Button* castleUpgradeButton = nullptr;
    ui::Text* castleLevel = nullptr;       // child "Level"
    ui::Text* castlePriceTag = nullptr;    // child "PriceTag"
    ui::Image* castleManaImage = nullptr;  // child "ManaImage"
    ui::Element* doubleManaBadge = nullptr;
    ui::Text* finalCountdown = nullptr;
    ui::Element* startScreen = nullptr;
    ui::Element* resultScreen = nullptr;
    std::array<ResultScreen, 3> results;
    ui::Button* muteButton = nullptr;
    ui::Text* muteLabel = nullptr;
    ui::Button* restartButton = nullptr;
    // Opened by the restart button: a battle is left only on its LEAVE, STAY closes it.
    ui::Element* leaveDialog = nullptr;
    ui::Button* leaveConfirm = nullptr;
    ui::Button* leaveStay = nullptr;
    ui::Button* aiToggleButton = nullptr;
    ui::Image* underFieldShadow = nullptr;
    AIDrawer aiDrawer;

    bool soundOn() const { return soundOn_; }
    // Shows the sound as on or off without reporting it (the sound's owner already knows).
    void ShowSound(bool on);
    // The pre-match panel stays this long (real seconds) unless tapped away.
    float startScreenTime = 2.5f;
    // Motion on screen: the mana counter's pulse and the result's banner before its panel.
    bool motion = true;
    // What the player did, for the result panel's story (the presenter's count).
    std::function<MatchFacts()> facts;
    // The banner of the end ("VICTORY", "DEFEAT", "DRAW") and the mana counter's pulse.
    ui::Text* resultBanner = nullptr;
    float manaPulse() const { return manaPulse_; }

private:
    void Build();
    void BuildBoardArea();
    void BuildResultScreen();
    void BuildStartScreen();
    void BuildAiField();
    void BuildLeaveConfirm();
    void SetButtonActiveState(bool isActive);
    void ResultScreenTurnOnUI(int res, int gold, int rating, int seasonPoints);

    engine::Ref<qb::AIDefault> drawnAi_;  // the opponent that draws into aiDrawer
    bool soundOn_ = true;
    bool resultShown_ = false;
    float bannerElapsed_ = -1;
    float manaPulse_ = -1;  // seconds into the mana counter's pulse; -1 at rest
    bool couldBuy_ = false;
    float startScreenElapsed_ = 0;
    std::vector<engine::Subscription> subs_;
};

}  // namespace frontend
