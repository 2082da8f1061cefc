/*
 * Builds the battle interface once as a tree of elements, then on each Update copies a fresh
 * HudModelOf(game) into the texts, buttons and panels. Presses arrive through the onClick
 * subscriptions held in subs_ and go to a callback or to the game's economy. When the model
 * reports a result, Update plays a banner and then opens one of three ResultScreens, indexed by
 * the result code. AIDrawer shows the opponent's board, and the opponent holds a plain pointer to
 * it, so constructor and destructor must hook and unhook it. The constructor runs Build first,
 * because the other methods use the element pointers it fills.
 */
#include "frontend/battle_hud.h"

#include "frontend/battle_hud_model.h"

#include <algorithm>
#include <cmath>

#include "battle/entity_parameters.h"
#include "battle/game_manager.h"
#include "battle/iunit.h"
#include "engine/log.h"
#include "engine/world.h"
#include "frontend/icons.h"

namespace frontend {

namespace {

const ui::Color kWhite{1, 1, 1, 1};
const ui::Color kGrey{0.7f, 0.7f, 0.7f, 1};
const ui::Color kPanel = ui::Color::Hex(0x1d2233, 0.92f);
const ui::Color kButton = ui::Color::Hex(0x3a7bd5);
const ui::Color kButtonGold = ui::Color::Hex(0xd59a3a);
const ui::Color kBlueText = ui::Color::Hex(0x7fb2ff);
const ui::Color kRedText = ui::Color::Hex(0xff8a7a);

// The text first fills its parent, which is what a button label wants; callers that need a fixed
// box call Place on the returned pointer afterwards.
ui::Text* AddText(ui::Element* parent, std::string name, std::string text, float size,
                  ui::TextAlign align = ui::TextAlign::Center, bool bold = false) {
    auto* t = parent->Add<ui::Text>(std::move(name));
    t->Stretch();
    t->text = std::move(text);
    t->fontSize = size;
    t->align = align;
    t->bold = bold;
    return t;
}

ui::Button* AddButton(ui::Element* parent, std::string name, ui::Color color) {
    auto* b = parent->Add<ui::Button>(std::move(name));
    b->color = color;
    b->cornerRadius = 10;
    return b;
}

// Zero carries no sign: 5 gives "+5", 0 gives "0", and -5 gives "-5" with the minus from
// std::to_string.
std::string Signed(int v) {
    return v > 0 ? "+" + std::to_string(v) : std::to_string(v);
}

}  // namespace

// r is a fraction of the player's rating, and the cast drops what is left after the point: 1001
// with r = 0.125 makes 1126.125 and shows 1126. A negative r gives a rival rated below the player.
int ShownEnemyRating(int playerRating, float r) {
    return int(float(playerRating) * (1 + r));
}

// ---------------------------------------------------------------- ResultScreen

void ResultScreen::Build(ui::Element* parent, const std::string& panelName) {
    // Creates the panel with empty texts and placeholder values; InitMatchOverText, InitRewards
    // and ShowStory write the real ones when the battle ends. It has to run before them, since
    // they use these pointers unchecked.
    root = parent->Add(panelName);
    root->Place(0.5f, 0.5f, 460, 700);
    root->color = kPanel;
    root->cornerRadius = 16;
    root->raycastTarget = true;  // the field behind takes no presses while it shows

    matchOverText = AddText(root, "MatchOverText", "", 44, ui::TextAlign::Center, true);
    matchOverText->Place(0.5f, 0, 420, 60, 0, 45);

    // Names and ratings, blue on the left, each in its side's colour.
    playerName = AddText(root, "PlayerName", "", 18, ui::TextAlign::Left, true);
    playerName->Place(0, 0, 200, 24, 120, 95);
    playerName->textColor = kBlueText;
    playerRating = AddText(root, "PlayerRating", "", 16, ui::TextAlign::Left);
    playerRating->Place(0, 0, 200, 22, 120, 118);
    enemyName = AddText(root, "EnemyName", "", 18, ui::TextAlign::Right, true);
    enemyName->Place(1, 0, 200, 24, -120, 95);
    enemyName->textColor = kRedText;
    enemyRating = AddText(root, "EnemyRating", "", 16, ui::TextAlign::Right);
    enemyRating->Place(1, 0, 200, 22, -120, 118);

    // Both gates' hit points.
    auto bar = [&](const std::string& name, float y, ui::Color fill) {
        auto* s = root->Add<ui::Slider>(name);
        s->Place(0.5f, 0, 300, 18, -40, y);
        s->color = ui::Color::Hex(0x101010);
        // The slider serves as a gauge here, so the player must not be able to drag it. Its range
        // and value come later from InitRewards.
        s->interactable = false;
        auto* f = s->Add("Fill");
        f->Stretch();
        f->color = fill;
        return s;
    };
    healsBlueProgressBar = bar("HealsBlue", 160, ui::Color::Hex(0x4a8cff));
    healsRedProgressBar = bar("HealsRed", 190, ui::Color::Hex(0xff5a4a));
    myHp = AddText(root, "MyHp", "", 16, ui::TextAlign::Left);
    myHp->Place(0.5f, 0, 100, 20, 170, 160);
    enemyHp = AddText(root, "EnemyHp", "", 16, ui::TextAlign::Left);
    enemyHp->Place(0.5f, 0, 100, 20, 170, 190);

    // Both decks with their card levels: the player's row first, on a blue band that says whose
    // it is, then the rival's on a red one.
    auto deckRow = [&](std::array<ui::Image*, 5>& images, std::array<ui::Text*, 5>& levels, float y,
                       const std::string& prefix, ui::Color band, ui::Color labelColor) {
        // Everything in the row hangs off y: for y = 268 the label goes to 224, the images to 268,
        // the band to 276 and the level texts to 311. Moving a row means changing y alone.
        auto* row = root->Add(prefix + "Row");
        row->Place(0.5f, 0, 440, 118, 0, y + 8);
        row->color = band;
        row->cornerRadius = 10;
        auto* label = AddText(root, prefix + "Label", "", 15, ui::TextAlign::Left, true);
        label->Place(0.5f, 0, 420, 20, 0, y - 44);
        label->textColor = labelColor;
        for (int i = 0; i < 5; ++i) {
            auto* img = root->Add<ui::Image>(prefix + std::to_string(i));
            // i - 2 puts the third card in the middle: the five offsets are -164, -82, 0, 82 and
            // 164. The level texts below use the same formula and must keep in step.
            img->Place(0.5f, 0, 64, 64, float(i - 2) * 82, y);
            img->cornerRadius = 8;
            img->color = ui::Color::Hex(0x444a5e);
            img->raycastTarget = false;
            images[size_t(i)] = img;
            auto* lv = AddText(root, prefix + "Level" + std::to_string(i), "", 13);
            lv->Place(0.5f, 0, 80, 18, float(i - 2) * 82, y + 43);
            levels[size_t(i)] = lv;
        }
        return label;
    };
    myTeamLabel = deckRow(myTeam, myTeamLevel, 268, "MyTeam", ui::Color::Hex(0x2e6be6, 0.28f), kBlueText);
    enemyTeamLabel =
        deckRow(enemyTeam, enemyTeamLevel, 398, "EnemyTeam", ui::Color::Hex(0xde3a2e, 0.28f), kRedText);

    // The rewards.
    auto reward = [&](const std::string& name, const std::string& caption, float y) {
        auto* cap = AddText(root, name + "Caption", caption, 18, ui::TextAlign::Left);
        cap->Place(0.5f, 0, 160, 26, -70, y);
        auto* t = AddText(root, name, "0", 22, ui::TextAlign::Right, true);
        t->Place(0.5f, 0, 120, 26, 110, y);
        return t;
    };
    goldAmountText = reward("GoldAmount", "Gold", 495);
    ratingAmountText = reward("RatingAmount", "Rating", 530);
    // Stretched over the whole panel so its two texts can use the same offsets as the reward rows
    // above, while one SetActive on it switches both together.
    seasonPointsReward = root->Add("SeasonPointsReward");
    seasonPointsReward->Stretch();
    seasonAmountText = AddText(seasonPointsReward, "SeasonAmount", "0", 22, ui::TextAlign::Right, true);
    seasonAmountText->Place(0.5f, 0, 120, 26, 110, 565);
    seasonCaptionText =
        AddText(seasonPointsReward, "SeasonCaption", "Season points", 18, ui::TextAlign::Left);
    seasonCaptionText->Place(0.5f, 0, 160, 26, -70, 565);
    towersText = AddText(root, "TowersDestroyed", "", 16, ui::TextAlign::Center, true);
    towersText->Place(0.5f, 0, 420, 24, 0, 605);
    tipText = AddText(root, "Tip", "", 16, ui::TextAlign::Center);
    tipText->Place(0.5f, 0, 420, 48, 0, 650);
    tipText->textColor = ui::Color::Hex(0xffd34d);
    // Each of the three outcome panels starts hidden; ResultScreenTurnOnUI shows the one that
    // matches the result.
    root->SetActive(false);
}

void ResultScreen::InitMatchOverText(int code) {
    static const char* kTitles[] = {"DEFEAT", "WIN", "DRAW"};
    // A code outside 0 to 2 leaves the text as it was instead of reading past the table.
    if (code >= 0 && code < 3) matchOverText->text = kTitles[code];
}

void ResultScreen::InitRewards(int gold, int rating, int seasonPoints, const qb::GameManager& game,
                               const MatchNames& names) {
    // Gold shows only a gain; otherwise the panel keeps its designed text.
    if (gold > 0) goldAmountText->text = "+" + std::to_string(gold);
    ratingAmountText->text = Signed(rating);
    // Never more season points than the bank still holds; an empty bank says why none came.
    const int shownSeason = names.seasonBank <= 0                     ? 0
                            : float(seasonPoints) <= names.seasonBank ? seasonPoints
                                                                      : int(std::trunc(names.seasonBank));
    // With a reward of 5 and a bank of 3.7 this shows "+3", as the bank is cut to whole points;
    // with a bank of 20 it shows "+5", and with a bank of 0 it shows "+0".
    seasonAmountText->text = "+" + std::to_string(shownSeason);
    seasonCaptionText->text = names.seasonBank > 0 ? "Season points" : "Season bank is empty";
    seasonPointsReward->SetActive(true);

    // SetHP: each side's gates, from 0 to their full hit points.
    auto setHp = [&](qb::Team team, ui::Slider* bar, ui::Text* text) {
        const auto& targets = game.field().MainTargets(team);
        // These values stand when the side has no main target, or its first one is not tagged
        // "Gates" or has no parameters: the bar is then empty and the text says 0.
        float maxHp = 1, hp = 0;
        if (!targets.empty() && targets[0]->gameObject()->tag == "Gates" && targets[0]->parameters) {
            maxHp = targets[0]->parameters->backupHp;
            hp = targets[0]->parameters->hp;
        }
        // The fraction is dropped and a negative value is raised to 0, so gates with 0.6 hit
        // points left show 0. Bar and text use the same number and cannot disagree.
        const int shown = std::max(0, int(hp));
        bar->minValue = 0;
        // A full value below 1 would leave the bar with almost no range or none, so the range is
        // at least 1.
        bar->maxValue = std::max(1.0f, maxHp);
        bar->SetValue(float(shown));
        text->text = std::to_string(shown);
    };
    setHp(qb::Team::red, healsRedProgressBar, enemyHp);
    setHp(qb::Team::blue, healsBlueProgressBar, myHp);

    // ShowDecks.
    auto showDeck = [](const std::vector<qb::HeroesInfoForCore>& deck, std::array<ui::Image*, 5>& images,
                       std::array<ui::Text*, 5>& levels) {
        // The panel has five places. A deck of three hides the last two images and levels, and
        // cards past the fifth are not shown.
        for (size_t i = 0; i < 5; ++i) {
            const bool has = i < deck.size();
            images[i]->SetActive(has);
            levels[i]->SetActive(has);
            if (!has) continue;
            images[i]->sprite = "hero:" + std::string(qb::EnumName(deck[i].hero));
            levels[i]->text = "Level " + std::to_string(deck[i].level);
        }
    };
    // Red is the rival and blue the player, the same pairing as in the setHp calls above.
    showDeck(game.match().HeroDeckData(qb::Team::red), enemyTeam, enemyTeamLevel);
    showDeck(game.match().HeroDeckData(qb::Team::blue), myTeam, myTeamLevel);

    // ShowNamesRatings: the names as the battle screen picked them at the start; the player's
    // rating as the match left it, with the change beside it.
    playerName->text = names.playerName;
    // names.playerRating is the value before the match, so the change is added here: 1200 with +15
    // reads "1215 (+15)", with -15 "1185 (-15)", and with no change just "1200".
    playerRating->text =
        std::to_string(names.playerRating + rating) + (rating != 0 ? " (" + Signed(rating) + ")" : "");
    myTeamLabel->text = "YOU: " + names.playerName;
    enemyTeamLabel->text = "RIVAL: " + names.enemyName;
    enemyName->text = names.enemyName;
    enemyRating->text = std::to_string(names.enemyRating);
}

void ResultScreen::ShowStory(const MatchFacts& facts, const std::string& tip) {
    // Towers destroyed by each side: the rival's that we knocked down, and ours that fell.
    towersText->text = "Towers destroyed: you " + std::to_string(facts.towersLost[0]) + "  \xc2\xb7  rival " +
                       std::to_string(facts.towersLost[1]);
    tipText->text = tip.empty() ? std::string() : "Tip: " + tip;
    // ResultScreenTurnOnUI passes an empty tip for a win or a draw, and the line is then hidden.
    tipText->SetActive(!tip.empty());
}

// ---------------------------------------------------------------- AIDrawer

void AIDrawer::ReDrawAiField() {
    // The old cards must go before DrawAiField adds new ones, or each redraw would stack another
    // card in the same slot. The canvas collects the destroyed elements in between.
    for (ui::Element* slot : aiSlots)
        for (const auto& child : slot->children()) child->Destroy();
    if (aiField && aiField->canvas()) aiField->canvas()->CollectGarbage();
    DrawAiField();
}

void AIDrawer::DrawAiField() {
    // ai stays null when the opponent is not an AIDefault; the panel can still open, but it shows
    // no cards.
    if (!ai) return;
    const auto& data = ai->GetDataForDrawing();
    // Cards and slot nodes are matched by index, so with too few nodes nothing is drawn and an
    // error is logged. Spare nodes do no harm and stay empty.
    if (aiSlots.size() < data.size()) {
        engine::log::Error("AI board view: " + std::to_string(aiSlots.size()) + " slot nodes for " +
                           std::to_string(data.size()) + " slots");
        return;
    }
    for (size_t i = 0; i < data.size(); ++i) InstantiateCard(aiSlots[i], data[i]);
}

void AIDrawer::InstantiateCard(ui::Element* aiSlot, const qb::UISlotData& data) {
    // Both branches below dereference childHero, so this relies on Empty() being true for a slot
    // that has none.
    if (!aiSlot || data.Empty()) return;
    // When makeCard is set it builds the whole card, and the plain image with a level number below
    // is not made.
    if (makeCard) {
        makeCard(aiSlot, *data.childHero, int(data.level));
        return;
    }
    auto* card = aiSlot->Add<ui::Image>("AICard");
    card->Stretch(2);
    card->tag = "UIHero";
    card->sprite = data.childHero->hero ? "hero:" + std::string(qb::EnumName(*data.childHero->hero)) : "";
    auto* lv = card->Add<ui::Text>("Level");
    lv->Stretch();
    lv->text = std::to_string(int(data.level));
}

void AIDrawer::ChangeAiFieldActiveStatus() {
    // The flag is flipped first, then the panel follows it. The board is redrawn only on opening,
    // so it appears with the slots as they are at that moment.
    isAIFieldActive = !isAIFieldActive;
    if (aiField) aiField->SetActive(isAIFieldActive);
    if (isAIFieldActive) ReDrawAiField();
}

// ---------------------------------------------------------------- BattleHud

BattleHud::BattleHud(ui::Canvas& c, qb::GameManager& g, MatchNames n)
    : canvas(c), game(g), names(std::move(n)) {
    // Build fills aiDrawer's panel, mana text and slots, so it has to finish before the opponent
    // below receives a pointer to that drawer.
    Build();
    aiDrawer.ai = dynamic_cast<qb::AIDefault*>(game.peers.opponent);
    // The opponent may be of another kind; the cast then gives null and no hook is made. drawnAi_
    // remembers which AI was hooked, so the destructor does not depend on the current opponent.
    if (auto* ai = dynamic_cast<qb::AIDefault*>(game.peers.opponent)) {
        ai->aiDrawer = &aiDrawer;
        drawnAi_ = ai;
    }
}

// The drawer is a member and dies with this view, so an opponent that outlives it must not keep
// the pointer. The pointer is cleared only if it still refers to this drawer, so one that another
// view has installed since is left in place.
BattleHud::~BattleHud() {
    // The game loop may have replaced the battle scene before this view goes, so the opponent is
    // reached through a reference that knows whether it is still there.
    if (auto* ai = drawnAi_.get(); ai && ai->aiDrawer == &aiDrawer) ai->aiDrawer = nullptr;
}

void BattleHud::Build() {
    ui::Element& root = canvas.root();

    // The battlefield: under everything, so a pointer over no panel is over the field.
    field = root.Add<ui::Image>("Field");
    field->Stretch();
    field->tag = "Field";
    // Added between the field and hudRoot, so what it holds lies over the battlefield but under
    // the panels and buttons.
    worldUI = root.Add("WorldUI");
    worldUI->Stretch();

    hudRoot = root.Add("HUD");
    hudRoot->Stretch();

    // Top bar: timer in the middle, the small buttons on the right.
    auto* top = hudRoot->Add("TopBar");
    // Both anchors sit on the top edge, one at each end, so the bar is as wide as the screen and
    // offsetMax alone gives its height of 56.
    top->anchorMin = {0, 0};
    top->anchorMax = {1, 0};
    top->offsetMax = {0, 56};
    top->color = ui::Color::Hex(0x000000, 0.35f);
    endsInTimerUI =
        AddText(top, "EndsInTimer", TimerText(game.match().EndsInTimer()), 30, ui::TextAlign::Center, true);
    endsInTimerUI->Place(0.5f, 0.5f, 140, 44);

    auto smallButton = [&](const std::string& name, const std::string& label, float dx) {
        auto* b = AddButton(top, name, ui::Color::Hex(0x2b3146));
        b->Place(1, 0.5f, 58, 40, dx, 0);
        AddText(b, "Label", label, 13, ui::TextAlign::Center, true);
        return b;
    };
    muteButton = smallButton("Mute", "SOUND", -36);
    // smallButton names its text "Label" and AddText creates a ui::Text, which is what makes this
    // cast valid. Change the name or the type there and this line has to follow.
    muteLabel = static_cast<ui::Text*>(muteButton->FindChild("Label"));
    restartButton = smallButton("Restart", "AGAIN", -100);
    aiToggleButton = top->Add<ui::Button>("AIToggle");
    aiToggleButton->color = ui::Color::Hex(0x2b3146);
    aiToggleButton->cornerRadius = 10;
    aiToggleButton->Place(0, 0.5f, 58, 40, 36, 0);
    AddText(aiToggleButton, "Label", "AI", 14, ui::TextAlign::Center, true);

    // The state is flipped before the callback runs, so onSoundChanged receives the new setting.
    // The handlers capture this, and their subscriptions are kept in subs_ with the view.
    subs_.push_back(muteButton->onClick.Subscribe([this] {
        ShowSound(!soundOn_);
        if (onSoundChanged) onSoundChanged(soundOn_);
    }));
    // Leaving gives the battle up, so a stray tap only asks.
    subs_.push_back(restartButton->onClick.Subscribe([this] {
        // After the end the press does nothing; the result screen has its own button for the next
        // battle.
        if (!game.match().GameIsOver()) leaveDialog->SetActive(true);
    }));
    subs_.push_back(aiToggleButton->onClick.Subscribe([this] { aiDrawer.ChangeAiFieldActiveStatus(); }));

    // The field shadow shown while a card is dragged over the red half.
    underFieldShadow = worldUI->Add<ui::Image>("UnderFieldShadow");
    underFieldShadow->sprite = "shadow";
    // The shadow lies over the field under the dragged card, so if it took the pointer, a drop
    // there would hit the shadow instead of the field.
    underFieldShadow->raycastTarget = false;
    underFieldShadow->SetActive(false);

    doubleManaBadge = hudRoot->Add("DoubleMana");
    doubleManaBadge->Place(0.5f, 0, 150, 30, 0, 74);
    doubleManaBadge->color = ui::Color::Hex(0x8a3ad5, 0.9f);
    doubleManaBadge->cornerRadius = 12;
    AddText(doubleManaBadge, "Label", "x2 MANA", 16, ui::TextAlign::Center, true);
    doubleManaBadge->SetActive(false);

    finalCountdown = AddText(hudRoot, "FinalCountdown", "", 72, ui::TextAlign::Center, true);
    finalCountdown->Place(0.5f, 0.3f, 200, 90);
    finalCountdown->textColor = ui::Color::Hex(0xffe066, 0.85f);
    finalCountdown->SetActive(false);

    // These calls add children to hudRoot, and later siblings lie above earlier ones, so their
    // order is also the stacking: the leave dialog and the result screen must come after the board
    // to cover it.
    BuildBoardArea();
    BuildAiField();
    BuildStartScreen();
    BuildLeaveConfirm();
    BuildResultScreen();
}

void BattleHud::ShowSound(bool on) {
    // Records and shows the state without calling onSoundChanged, so the owner can set it from
    // outside and get no call back.
    soundOn_ = on;
    muteLabel->text = on ? "SOUND" : "MUTED";
}

void BattleHud::BuildLeaveConfirm() {
    // Over the whole screen, so nothing behind it takes a press while it asks.
    leaveDialog = hudRoot->Add("LeaveConfirm");
    leaveDialog->Stretch();
    leaveDialog->color = ui::Color::Hex(0x000000, 0.45f);
    leaveDialog->raycastTarget = true;
    auto* panel = leaveDialog->Add("LeaveConfirmPanel");
    panel->Place(0.5f, 0.4f, 400, 190);
    panel->color = kPanel;
    panel->cornerRadius = 16;
    panel->raycastTarget = true;
    AddText(panel, "Question", "Leave the battle?", 24, ui::TextAlign::Center, true)
        ->Place(0.5f, 0, 380, 34, 0, 40);
    AddText(panel, "Warning", "It counts as a loss.", 18)->Place(0.5f, 0, 380, 28, 0, 76);
    leaveConfirm = AddButton(panel, "LeaveConfirmLeave", ui::Color::Hex(0xc0392b));
    leaveConfirm->Place(0.5f, 0, 150, 52, -85, 140);
    AddText(leaveConfirm, "Label", "LEAVE", 20, ui::TextAlign::Center, true);
    leaveStay = AddButton(panel, "LeaveConfirmStay", kButton);
    leaveStay->Place(0.5f, 0, 150, 52, 85, 140);
    AddText(leaveStay, "Label", "STAY", 20, ui::TextAlign::Center, true);
    subs_.push_back(leaveStay->onClick.Subscribe([this] { leaveDialog->SetActive(false); }));
    subs_.push_back(leaveConfirm->onClick.Subscribe([this] {
        // The AGAIN button only opens this dialog; the restart itself is asked for here, after the
        // dialog is hidden. Without an onRestart handler the press just closes it.
        leaveDialog->SetActive(false);
        if (onRestart) onRestart();
    }));
    leaveDialog->SetActive(false);
}

void BattleHud::BuildBoardArea() {
    boardRoot = hudRoot->Add("Board");
    // Both anchors lie on the bottom edge and y grows downward, so the negative offsetMin lifts
    // the top side: the board is a strip kBoardAreaHeight tall across the full width.
    boardRoot->anchorMin = {0, 1};
    boardRoot->anchorMax = {1, 1};
    boardRoot->offsetMin = {0, -kBoardAreaHeight};
    boardRoot->color = ui::Color::Hex(0x232a3d);  // opaque: the software renderer fills it far faster
    boardRoot->raycastTarget = true;              // a drop on the board's background is a drop on nothing

    // The right-hand column: mana, buy, castle upgrade.
    auto* column = boardRoot->Add("Buttons");
    // Tied to the right edge from 170 to 10 units in, so the column is 160 wide at any screen
    // width, with a gap of 10 above and below.
    column->anchorMin = {1, 0};
    column->anchorMax = {1, 1};
    column->offsetMin = {-170, 10};
    column->offsetMax = {-10, -10};

    auto* manaBox = column->Add("Mana");
    manaBox->anchorMin = {0, 0};
    manaBox->anchorMax = {1, 0};
    manaBox->offsetMax = {0, 50};
    manaBox->color = ui::Color::Hex(0x151a28);
    manaBox->cornerRadius = 10;
    auto* manaIcon = manaBox->Add<ui::Image>("ManaIcon");
    manaIcon->sprite = "mana";
    manaIcon->raycastTarget = false;
    manaIcon->Place(0, 0.5f, 30, 30, 24, 0);
    manaCounter = AddText(manaBox, "ManaCounter", "0", 28, ui::TextAlign::Center, true);
    manaCounter->Place(0.5f, 0.5f, 110, 44, 14, 0);

    buyButton = AddButton(column, "ButtonBuy", kButton);
    buyButton->anchorMin = {0, 0};
    buyButton->anchorMax = {1, 0};
    // Offsets count down from the column's top: mana takes 0 to 50, this button 62 to 162 and the
    // castle upgrade 174 to 274, with 12 between neighbours. A change in one height has to be
    // carried to those below.
    buyButton->offsetMin = {0, 62};
    buyButton->offsetMax = {0, 162};
    auto* buyLabel = AddText(buyButton, "Label", "BUY HERO", 18, ui::TextAlign::Center, true);
    buyLabel->Place(0.5f, 0, 150, 30, 0, 28);
    buyManaIcon = buyButton->Add<ui::Image>("ManaImage");
    buyManaIcon->sprite = "mana";
    buyManaIcon->raycastTarget = false;
    buyManaIcon->Place(0.5f, 0, 24, 24, -24, 66);
    buyPrice = AddText(buyButton, "Price", std::to_string(game.economy().HeroPrice()), 22,
                       ui::TextAlign::Left, true);
    buyPrice->Place(0.5f, 0, 70, 30, 26, 66);
    subs_.push_back(buyButton->onClick.Subscribe([this] {
        // A handler in onBuy takes over the purchase entirely, including any check of the price.
        // Without one the economy is asked first and then buys for the player's own team.
        if (onBuy) {
            onBuy();
        } else if (game.economy().CanBuyStatus(qb::Product::buyHero, game.match().MyTeam())) {
            game.economy().BuyItem(qb::Product::buyHero, game.match().MyTeam());
        }
    }));

    castleUpgradeButton = AddButton(column, "CastleUpgrade", kButtonGold);
    castleUpgradeButton->anchorMin = {0, 0};
    castleUpgradeButton->anchorMax = {1, 0};
    castleUpgradeButton->offsetMin = {0, 174};
    castleUpgradeButton->offsetMax = {0, 274};
    auto* caption = AddText(castleUpgradeButton, "Caption", "CASTLE", 15, ui::TextAlign::Center, true);
    caption->Place(0.5f, 0, 150, 22, 0, 16);
    // The text comes from the same model that Update reads, so the button is already right before
    // the first Update.
    castleLevel = AddText(castleUpgradeButton, "Level", HudModelOf(game).castleLevelText, 24,
                          ui::TextAlign::Center, true);
    castleLevel->Place(0.5f, 0, 150, 30, 0, 42);
    castleManaImage = castleUpgradeButton->Add<ui::Image>("ManaImage");
    castleManaImage->sprite = "mana";
    castleManaImage->raycastTarget = false;
    castleManaImage->Place(0.5f, 0, 22, 22, -26, 76);
    castlePriceTag = AddText(castleUpgradeButton, "PriceTag", HudModelOf(game).castlePriceText, 20,
                             ui::TextAlign::Left, true);
    castlePriceTag->Place(0.5f, 0, 70, 28, 24, 76);
    subs_.push_back(castleUpgradeButton->onClick.Subscribe([this] {
        // As with buying a hero, a set callback replaces the direct call to the economy. Update
        // keeps the button interactable only while the next level can be paid for.
        if (onCastleUpgrade)
            onCastleUpgrade();
        else
            game.economy().BuyCastleForPlayer();
    }));
}

void BattleHud::BuildAiField() {
    aiDrawer.aiField = hudRoot->Add("AIField");
    ui::Element* p = aiDrawer.aiField;
    p->Place(0, 0, 200, 200, 108, 166);
    p->color = ui::Color::Hex(0x301c22, 0.9f);
    p->cornerRadius = 10;
    p->raycastTarget = true;
    aiDrawer.manaCount = AddText(p, "ManaCount", "0", 16, ui::TextAlign::Center, true);
    aiDrawer.manaCount->Place(0.5f, 0, 190, 22, 0, 16);
    for (int i = 0; i < qb::AIDefault::kSlotCount; ++i) {
        auto* slot = p->Add<ui::Image>("AISlot" + std::to_string(i));
        // Four slots to a row, filled from the left: slot 5 is row 1, column 1, and goes to x =
        // 75, y = 106.
        const int row = i / 4, col = i % 4;
        slot->Place(0, 0, 42, 42, 25 + float(col) * 50, 56 + float(row) * 50);
        slot->color = ui::Color::Hex(0x4a2d36);
        slot->cornerRadius = 6;
        slot->tag = "Slot";
        // The position in aiSlots is the slot's index in the AI's data, so nodes must be added in
        // that order.
        aiDrawer.aiSlots.push_back(slot);
    }
    p->SetActive(false);
}

void BattleHud::BuildStartScreen() {
    // It only informs: the pointer passes through, so the player can play from the first frame.
    auto* group = hudRoot->Add<ui::CanvasGroup>("StartScreen");
    group->blocksRaycasts = false;
    // Kept as a plain element, but Update casts it back to ui::CanvasGroup to fade it, so the
    // object must remain a CanvasGroup.
    startScreen = group;
    startScreen->Place(0.5f, 0.35f, 440, 196);
    startScreen->color = kPanel;
    startScreen->cornerRadius = 16;
    // Each name has a line of the panel's width, above and below "VS": a generated name ("Lantern
    // Thistle 04521") shows whole; only a far longer one shrinks and then ends in an ellipsis.
    auto* player = AddText(startScreen, "PlayerName", names.playerName, 22, ui::TextAlign::Center, true);
    player->Place(0.5f, 0, 400, 30, 0, 30);
    player->textColor = kBlueText;
    AddText(startScreen, "PlayerRating", std::to_string(names.playerRating), 18, ui::TextAlign::Center)
        ->Place(0.5f, 0, 400, 24, 0, 58);
    AddText(startScreen, "Versus", "VS", 30, ui::TextAlign::Center, true)->Place(0.5f, 0, 60, 36, 0, 96);
    auto* enemy = AddText(startScreen, "EnemyName", names.enemyName, 22, ui::TextAlign::Center, true);
    enemy->Place(0.5f, 0, 400, 30, 0, 134);
    enemy->textColor = kRedText;
    AddText(startScreen, "EnemyRating", std::to_string(names.enemyRating), 18, ui::TextAlign::Center)
        ->Place(0.5f, 0, 400, 24, 0, 162);
    // Only a player who finished the tutorial meets a named rival.
    startScreen->SetActive(names.tutorialCompleted);
}

void BattleHud::BuildResultScreen() {
    resultScreen = hudRoot->Add("ResultScreen");
    resultScreen->Stretch();
    resultScreen->color = ui::Color::Hex(0x000000, 0.55f);
    resultScreen->raycastTarget = true;
    // The order is the result code: 0 defeat, 1 win, 2 draw. kTitles and kBanners use the same
    // order, and all three tables have to change together.
    static const char* kNames[] = {"Defeat", "Win", "Draw"};
    for (int i = 0; i < 3; ++i) results[size_t(i)].Build(resultScreen, kNames[i]);
    auto* again = AddButton(resultScreen, "Continue", kButton);
    // The offset of 385 from the middle clears the panels, which reach 350 down. The button
    // belongs to the shared backdrop, so one button serves all three outcomes.
    again->Place(0.5f, 0.5f, 220, 56, 0, 385);
    AddText(again, "Label", "PLAY AGAIN", 20, ui::TextAlign::Center, true);
    subs_.push_back(again->onClick.Subscribe([this] {
        if (onRestart) onRestart();
    }));
    resultScreen->SetActive(false);
    // The moment of the end: a banner that grows in before the panel.
    resultBanner = AddText(hudRoot, "ResultBanner", "", 64, ui::TextAlign::Center, true);
    // The banner is a child of hudRoot and not of resultScreen, because it plays while
    // resultScreen is still hidden.
    resultBanner->Place(0.5f, 0.3f, 520, 100);
    resultBanner->raycastTarget = false;
    resultBanner->SetActive(false);
}

// Switches the button, its mana icon and the price colour together. Update calls it every frame
// with the model's value, so a state set from elsewhere lasts only until the next Update.
void BattleHud::SetButtonActiveState(bool isActive) {
    buyButton->interactable = isActive;
    buyManaIcon->grey = !isActive;
    buyPrice->textColor = isActive ? kWhite : kGrey;
}

void BattleHud::ResultScreenTurnOnUI(int res, int gold, int rating, int seasonPoints) {
    // res is used as an index into results, so any other code is dropped before the backdrop
    // shows.
    if (res < 0 || res > 2) return;
    resultScreen->SetActive(true);
    ResultScreen& panel = results[size_t(res)];
    panel.InitMatchOverText(res);
    panel.root->SetActive(true);
    panel.InitRewards(gold, rating, seasonPoints, game, names);
    // The facts come from an optional callback; without it the panel shows a default MatchFacts.
    const MatchFacts f = facts ? facts() : MatchFacts{};
    // Only a defeat, code 0, asks for a tip; the empty string hides the tip line for the other
    // two.
    panel.ShowStory(f, res == 0 ? DefeatTipFor(f, Presentation().tips) : std::string());
}

void BattleHud::Update(float realDelta) {
    const BattleHudModel m = HudModelOf(game);
    manaCounter->text = std::to_string(m.manaCounter);
    // ManaIsFullAnimation: the counter swells and glows gold the moment a hero becomes affordable.
    if (m.buyButtonInteractable && !couldBuy_ && motion) manaPulse_ = 0;
    // Stored after the test above, so the pulse starts on the change from "cannot buy" to "can
    // buy" and not on every frame in which buying is possible.
    couldBuy_ = m.buyButtonInteractable;
    const float pulseLength = Presentation().motion.manaFullSeconds;
    // manaPulse_ holds the seconds since the pulse began, and a negative value means none is
    // running.
    if (manaPulse_ >= 0) {
        manaPulse_ += realDelta;
        // A length of zero or less counts as finished at once, which also avoids dividing by it.
        const float t = pulseLength > 0 ? manaPulse_ / pulseLength : 1;
        if (t >= 1) {
            manaPulse_ = -1;
            // Puts back the size given in BuildBoardArea and plain white, since the last animated
            // frame need not land exactly on them. The 28 has to match in all three places.
            manaCounter->fontSize = 28;
            manaCounter->textColor = kWhite;
        } else {
            // Half a sine wave: 0 at the start, 1 at the middle, 0 again at the end. At t = 0.5
            // the size is 28 * 1.35 = 37.8 and the colour is (1, 0.8, 0.3).
            const float swell = std::sin(t * 3.14159f);
            manaCounter->fontSize = 28 * (1 + 0.35f * swell);
            manaCounter->textColor = {1, 1 - 0.2f * swell, 1 - 0.7f * swell, 1};
        }
    }
    endsInTimerUI->text = m.timerText;
    buyPrice->text = std::to_string(game.economy().HeroPrice());
    SetButtonActiveState(m.buyButtonInteractable);

    castleLevel->text = m.castleLevelText;
    castlePriceTag->text = m.castlePriceText;
    // The top level is recognised by the model's text, so this word must stay equal to the one
    // HudModelOf writes.
    const bool maxed = m.castleLevelText == "Max";
    castleManaImage->SetActive(!maxed);
    // Pressable exactly when the player can pay for the next level.
    const bool canUpgrade =
        !maxed && game.economy().CanBuyStatus(qb::Product::buyCastleUpgrade, qb::Team::blue);
    castleUpgradeButton->interactable = canUpgrade;
    castleUpgradeButton->SetActive(m.castleGroupShown);
    castleManaImage->grey = !canUpgrade;
    castlePriceTag->textColor = canUpgrade ? kWhite : kGrey;

    doubleManaBadge->SetActive(m.doubleManaShown);
    finalCountdown->SetActive(m.finalCountdownShown && !game.match().GameIsOver());
    // 7.9 seconds shows 7. The max matters just past the end: the floor of -0.2 would be -1, but
    // it is raised to 0 first.
    if (m.finalCountdownShown)
        // Whole seconds left, counted down the way the timer counts them (rounded down).
        finalCountdown->text = std::to_string(int(std::floor(std::max(0.0f, game.match().EndsInTimer()))));

    aiDrawer.manaCount->text = "Mana " + std::to_string(game.economy().Mana(qb::Team::red));
    // The key does the same as the AI button in the top bar, through the same method, so the two
    // can be mixed.
    if (game.world().input.GetKeyDown(engine::Key::U)) {
        engine::log::Info("AIUI");
        aiDrawer.ChangeAiFieldActiveStatus();
    }

    // Time is counted only while the panel is active, so a player without a finished tutorial
    // skips all this. With 0.25 seconds left alpha is 0.5; with half a second or more left it is
    // clamped to 1.
    if (startScreen->activeSelf()) {
        startScreenElapsed_ += realDelta;
        // The last half second fades it out.
        static_cast<ui::CanvasGroup*>(startScreen)->alpha =
            std::clamp((startScreenTime - startScreenElapsed_) / 0.5f, 0.0f, 1.0f);
        if (startScreenElapsed_ >= startScreenTime) startScreen->SetActive(false);
    }

    // Runs every frame from the first reported result until the panel has opened; resultShown_
    // then shuts it for good.
    if (m.resultPanel >= 0 && !resultShown_) {
        leaveDialog->SetActive(false);  // the battle is over: nothing left to leave
        // The moment first: the banner grows in and holds, then the panel opens over it.
        const float bannerLength = motion ? Presentation().motion.resultBannerSeconds : 0;
        // A negative value means the banner has not started. The first frame sets it to 0 without
        // adding realDelta, so the animation begins at its first step even after a long frame.
        if (bannerElapsed_ < 0) {
            bannerElapsed_ = 0;
            static const char* kBanners[] = {"DEFEAT", "VICTORY!", "DRAW"};
            resultBanner->text = kBanners[std::clamp(m.resultPanel, 0, 2)];
            resultBanner->textColor = m.resultPanel == 1   ? ui::Color::Hex(0xffd34d)
                                      : m.resultPanel == 0 ? ui::Color::Hex(0xff6a5a)
                                                           : ui::Color::Hex(0xdfe6f5);
            // With motion off the length is 0: the banner stays hidden, and the test at the end of
            // this block opens the panel in this same frame.
            resultBanner->SetActive(bannerLength > 0);
            resultBanner->SetAsLastSibling();
        } else {
            bannerElapsed_ += realDelta;
        }
        const float t = bannerLength > 0 ? std::clamp(bannerElapsed_ / bannerLength, 0.0f, 1.0f) : 1;
        // A win springs up past its size and settles; a defeat sinks in heavily.
        const float grow = m.resultPanel == 1 ? 1 + 0.25f * std::sin(std::min(1.0f, t * 2.5f) * 3.14159f)
                                              : 0.6f + 0.4f * std::min(1.0f, t * 2);
        // t * 4 brings the text in over the first quarter, starting from size 8. A win at t = 0.25
        // is about 87 and settles at 72 from t = 0.4; a defeat or a draw at t = 0.25 is 59.2 and
        // reaches 72 at t = 0.5.
        resultBanner->fontSize = 64 * std::min(1.0f, t * 4) * grow + 8;
        if (bannerElapsed_ >= bannerLength) {
            // Set once so the panel is filled a single time, from the model of this frame; later
            // frames do not rewrite it.
            resultShown_ = true;
            resultBanner->SetActive(false);
            ResultScreenTurnOnUI(m.resultPanel, m.resultGold, m.resultRating, m.resultSeasonPoints);
        }
    }
}

}  // namespace frontend
