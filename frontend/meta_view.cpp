#include "frontend/meta_view.h"

#include <algorithm>
#include <cmath>

#include "config/battle_data.h"
#include "frontend/scene_painter.h"
#include "frontend/ui_painter.h"
#include "meta/core/scene_controller.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;

namespace {

const ui::Color kBackground = ui::Color::Hex(0x1d2433);
const ui::Color kPanel = ui::Color::Hex(0x2b3448);
const ui::Color kMuted = ui::Color::Hex(0xa8b3c7);

ui::Text* AddText(ui::Element* parent, const std::string& name, float size, ui::Color colour,
                  bool bold = false) {
    auto* t = parent->Add<ui::Text>(name);
    t->fontSize = size;
    t->textColor = colour;
    t->bold = bold;
    return t;
}

// Whole amounts: the balances are floats only because rewards scale.
std::string Amount(float v) {
    return std::to_string(int(std::floor(v + 0.5f)));
}

ui::Color ToColor(Rgba c) {
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
}

}  // namespace

MetaView::MetaView(qb::Session& session, const qb::BattleData& battleData, int width, int height)
    : session_(session), battleData_(battleData), canvas_(float(width), float(height)) {
    Build();
    tutorial_ = std::make_unique<TutorialView>(canvas_, session.tutorial, qb::StepScene::Meta);
    Refresh();
}

ui::Text* MetaView::AddBalance(ui::Element* row, int index, const std::string& caption, ui::Color tint) {
    auto* box = row->Add<ui::Element>("Balance" + caption);
    box->anchorMin = {float(index) / 4.0f, 0};
    box->anchorMax = {float(index + 1) / 4.0f, 1};
    box->offsetMin = {4, 0};
    box->offsetMax = {-4, 0};
    box->color = kPanel;
    box->cornerRadius = 10;
    auto* label = AddText(box, "Caption", 14, tint, true);
    label->Place(0.5f, 0.3f, 120, 20);
    label->text = caption;
    auto* value = AddText(box, "Amount", 22, ui::Color::Hex(0xffffff), true);
    value->Place(0.5f, 0.68f, 120, 28);
    return value;
}

void MetaView::Build() {
    ui::Element& root = canvas_.root();
    auto* bg = root.Add<ui::Element>("MetaBackground");
    bg->Stretch();
    bg->color = kBackground;

    auto* header = root.Add<ui::Element>("Profile");
    header->anchorMin = {0, 0};
    header->anchorMax = {1, 0};
    header->offsetMin = {16, 24};
    header->offsetMax = {-16, 144};
    header->color = kPanel;
    header->cornerRadius = 14;
    playerName = AddText(header, "PlayerName", 28, ui::Color::Hex(0xffffff), true);
    playerName->Place(0.5f, 0.32f, 480, 40);
    ratingText = AddText(header, "Rating", 20, ui::Color::Hex(0xffd166));
    ratingText->Place(0.5f, 0.72f, 480, 30);

    auto* balances = root.Add<ui::Element>("Balances");
    balances->anchorMin = {0, 0};
    balances->anchorMax = {1, 0};
    balances->offsetMin = {12, 164};
    balances->offsetMax = {-12, 240};
    gold = AddBalance(balances, 0, "Gold", ui::Color::Hex(0xf4c542));
    silver = AddBalance(balances, 1, "Silver", ui::Color::Hex(0xc9d1dc));
    gems = AddBalance(balances, 2, "Gems", ui::Color::Hex(0x5ee0c8));
    seasonPoints = AddBalance(balances, 3, "Season", ui::Color::Hex(0xe58cff));

    fightCount = AddText(&root, "FightCount", 18, kMuted);
    fightCount->Place(0.5f, 0, 480, 30, 0, 272);

    auto* deckTitle = AddText(&root, "DeckTitle", 22, ui::Color::Hex(0xffffff), true);
    deckTitle->Place(0.5f, 0, 480, 30, 0, 330);
    deckTitle->text = "Deck";

    auto* deck = root.Add<ui::Element>("Deck");
    deck->anchorMin = {0, 0};
    deck->anchorMax = {1, 0};
    deck->offsetMin = {12, 356};
    deck->offsetMax = {-12, 496};
    for (int i = 0; i < kDeckSlots; ++i) {
        auto* card = deck->Add<ui::Element>("DeckCard" + std::to_string(i));
        card->anchorMin = {float(i) / kDeckSlots, 0};
        card->anchorMax = {float(i + 1) / kDeckSlots, 1};
        card->offsetMin = {4, 0};
        card->offsetMax = {-4, 0};
        card->cornerRadius = 10;
        deckCards[size_t(i)] = card;
        auto* name = AddText(card, "HeroName", 14, ui::Color::Hex(0xffffff), true);
        name->Place(0.5f, 0.4f, 96, 24);
        deckNames[size_t(i)] = name;
        auto* level = AddText(card, "CardLevel", 16, ui::Color::Hex(0xffffff));
        level->Place(0.5f, 0.8f, 96, 24);
        deckLevels[size_t(i)] = level;
    }

    fightButton = root.Add<ui::Button>("Fight");
    fightButton->Place(0.5f, 1, 300, 96, 0, -150);
    fightButton->color = ui::Color::Hex(0x3fae5a);
    fightButton->cornerRadius = 20;
    auto* label = AddText(fightButton, "Label", 36, ui::Color::Hex(0xffffff), true);
    label->Stretch();
    label->text = "FIGHT";
    fightSub_ = fightButton->onClick.Subscribe([this] {
        if (onFight) onFight();
    });
    progressNotice = root.Add<ui::Button>("ProgressNotice");
    progressNotice->Place(0.5f, 0, 700, 56, 0, 36);
    progressNotice->color = ui::Color::Hex(0x8a2f2f);
    progressNotice->cornerRadius = 10;
    progressNoticeText = AddText(progressNotice, "Text", 14, ui::Color::Hex(0xffffff), true);
    progressNoticeText->Stretch();
    progressNotice->SetActive(false);
    noticeSub_ =
        progressNotice->onClick.Subscribe([this] { noticesSeen_ = session_.popups.requests.size(); });
    BuildConnectionPopup();
    canvas_.Layout();
}

void MetaView::BuildConnectionPopup() {
    ui::Element& root = canvas_.root();
    // Last child, so it covers the screen and takes every tap while it shows.
    noConnection = root.Add<ui::Element>("NoConnection");
    noConnection->Stretch();
    noConnection->color = ui::Color::Hex(0x000000, 0.6f);
    noConnection->raycastTarget = true;
    noConnection->SetActive(false);

    auto* panel = noConnection->Add<ui::Element>("NoConnectionPanel");
    panel->Place(0.5f, 0.5f, 440, 330);
    panel->color = kPanel;
    panel->cornerRadius = 18;
    panel->raycastTarget = true;
    auto* title = AddText(panel, "NoConnectionTitle", 28, ui::Color::Hex(0xffffff), true);
    title->Place(0.5f, 0, 400, 40, 0, 44);
    title->text = "No connection";
    auto* line1 = AddText(panel, "NoConnectionText", 18, kMuted);
    line1->Place(0.5f, 0, 400, 26, 0, 96);
    line1->text = "The game cannot reach its services.";
    auto* line2 = AddText(panel, "NoConnectionText2", 18, kMuted);
    line2->Place(0.5f, 0, 400, 26, 0, 124);
    line2->text = "Your progress stays on this device.";

    auto button = [&](const std::string& name, const std::string& caption, float dy, ui::Color c) {
        auto* b = panel->Add<ui::Button>(name);
        b->Place(0.5f, 0, 300, 60, 0, dy);
        b->color = c;
        b->cornerRadius = 14;
        auto* label = AddText(b, "Label", 24, ui::Color::Hex(0xffffff), true);
        label->Stretch();
        label->text = caption;
        return b;
    };
    retryButton = button("Retry", "RETRY", 190, ui::Color::Hex(0x3fae5a));
    playOfflineButton = button("PlayOffline", "PLAY OFFLINE", 270, ui::Color::Hex(0x4a5570));
    retrySub_ = retryButton->onClick.Subscribe([this] {
        if (onRetry) onRetry();
    });
    offlineSub_ = playOfflineButton->onClick.Subscribe([this] {
        if (onPlayOffline) onPlayOffline();
    });
}

void MetaView::ShowConnectionPopup(bool shown, bool retryVisible, bool retryInteractable) {
    if (noConnection->activeSelf() == shown && retryButton->activeSelf() == retryVisible &&
        retryButton->interactable == retryInteractable)
        return;
    noConnection->SetActive(shown);
    retryButton->SetActive(retryVisible);
    retryButton->interactable = retryInteractable;
    canvas_.Layout();
}

void MetaView::Refresh() {
    qb::Session& s = session_;
    playerName->text = s.saveManager.save ? s.saveManager.CurrentName() : std::string();
    if (playerName->text.empty()) playerName->text = "Player";

    const int rating = s.rating.Rating;
    const int leagueId = s.rating.GetCurrentLeague(rating);
    std::string league = "League " + std::to_string(leagueId);
    for (const auto& l : s.rating.ratingOptions.leagues)
        if (l.leagueId == leagueId && !l.name.empty()) league = l.name;
    ratingText->text = "Rating " + std::to_string(rating) + "  \xc2\xb7  " + league;

    gold->text = Amount(s.resources.Get(qb::CurrencyType::currency_soft_core));
    silver->text = Amount(s.resources.Get(qb::CurrencyType::currency_soft_buildings));
    gems->text = Amount(s.resources.Get(qb::CurrencyType::currency_hard));
    seasonPoints->text = Amount(s.resources.Get(qb::CurrencyType::seasonPoints));
    fightCount->text = "Fights: " + std::to_string(s.meta.fightCount);

    const auto deck = s.collection.DeckEntries();
    for (size_t i = 0; i < size_t(kDeckSlots); ++i) {
        ui::Element* card = deckCards[i];
        if (i >= deck.size()) {
            card->color = kPanel;
            deckNames[i]->text.clear();
            deckLevels[i]->text.clear();
            continue;
        }
        const std::string kind(qb::EnumName(deck[i]->hero));
        // The card wears the colour its hero has on the field, so the deck reads like the board.
        const qb::ObjectTemplate* t = battleData_.templates.Find(kind + "Blue");
        card->color = ToColor(Shade(ParseColor(t ? t->look.color : "#6c7890"), 0.75f));
        deckNames[i]->text = kind;
        deckLevels[i]->text = "Lv " + std::to_string(deck[i]->level);
    }

    std::string notice;
    const auto& requests = s.popups.requests;
    for (size_t i = requests.size(); i-- > 0;) {
        const auto& r = requests[i];
        if (s.saveManager.lastSaveFailed()
                ? r.title == qb::MetaGameManager::kSaveFailedTitle
                : i >= noticesSeen_ && r.title == qb::MetaGameManager::kProgressTitle) {
            notice = r.text;
            break;
        }
    }
    if (progressNoticeText->text != notice || progressNotice->activeSelf() == notice.empty()) {
        progressNoticeText->text = notice;
        progressNotice->SetActive(!notice.empty());
        canvas_.Layout();
    }

    auto* controller = s.meta.sceneController;
    const bool ready = s.meta.loadFinished && controller && !controller->Loading();
    fightButton->interactable = ready;
    tutorial_->SetHeldBack(noConnection->activeSelf());
    tutorial_->Sync();
}

void MetaView::Draw(Painter& painter) {
    DrawUiTree(painter, canvas_, nullptr);
}

LoadingView::LoadingView(int width, int height) : canvas_(float(width), float(height)) {
    ui::Element& root = canvas_.root();
    auto* bg = root.Add<ui::Element>("LoadingBackground");
    bg->Stretch();
    bg->color = kBackground;
    auto* title = AddText(&root, "Title", 40, ui::Color::Hex(0xffffff), true);
    title->Place(0.5f, 0.42f, 480, 60);
    title->text = "Quillbarrow";
    bar = root.Add<ui::Slider>("LoadingBar");
    bar->Place(0.5f, 0.55f, 360, 22);
    bar->color = kPanel;
    bar->raycastTarget = false;
    auto* fill = bar->Add<ui::Element>("Fill");
    fill->color = ui::Color::Hex(0xffd166);
    figure = AddText(&root, "Figure", 18, kMuted);
    figure->Place(0.5f, 0.55f, 360, 30, 0, 36);
    Refresh(0);
}

void LoadingView::Refresh(float progress) {
    progress = std::clamp(progress, 0.0f, 1.0f);
    bar->SetValue(progress);
    figure->text = "Loading " + std::to_string(int(progress * 100.0f)) + "%";
}

void LoadingView::Draw(Painter& painter) {
    DrawUiTree(painter, canvas_, nullptr);
}

}  // namespace frontend
