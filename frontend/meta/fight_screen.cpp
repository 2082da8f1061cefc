/*
 * Builds the middle meta screen once and then copies the session's current state into it. Build
 * creates the elements and keeps pointers to them in the public members; Refresh writes through
 * those pointers without null checks, so Build has to run first. Taps travel the other way: button
 * subscriptions open the feedback popup or call the callbacks supplied by the owner. The deck is
 * read through DeckInSlotOrder, which gives it a fixed left-to-right order.
 */
#include "frontend/meta/fight_screen.h"

#include <algorithm>

#include "config/battle_data.h"
#include "frontend/icons.h"
#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/widgets.h"
#include "frontend/scene_painter.h"
#include "meta/core/scene_controller.h"
#include "meta/core/session.h"
#include "meta/ui/popup_system.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

namespace {

// Maps each channel from 0..255 to 0..1, alpha included: 51 becomes 0.2 and 255 becomes 1.
ui::Color ToColor(Rgba c) {
    return {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
}

}  // namespace

std::vector<const qb::HeroesCollectionData*> DeckInSlotOrder(const qb::HeroCollectionManager& collection) {
    auto deck = collection.DeckEntries();
    // The stable sort keeps entries with equal slot numbers in the order the collection gave them,
    // so such cards don't swap places between refreshes.
    std::stable_sort(deck.begin(), deck.end(),
                     [](const auto* a, const auto* b) { return a->slotNumberInDeck < b->slotNumberInDeck; });
    return deck;
}

void FightScreen::Build(ui::Element& page) {
    auto* header = page.Add<ui::Element>("Profile");
    header->anchorMin = {0, 0};
    header->anchorMax = {1, 0};
    header->offsetMin = {16, 12};
    header->offsetMax = {-16, 112};
    header->color = kPanel;
    header->cornerRadius = 14;
    playerName = AddText(header, "PlayerName", 28, kWhite, true);
    playerName->Place(0.5f, 0.32f, 480, 40);
    ratingText = AddText(header, "Rating", 20, kGold);
    ratingText->Place(0.5f, 0.72f, 480, 30);

    // The feedback popup with the social page's one-time gift.
    feedbackButton = AddButton(&page, "FeedbackButton", "Feedback", kGrey, 16);
    feedbackButton->anchorMin = feedbackButton->anchorMax = {0, 0};
    feedbackButton->offsetMin = {16, 124};
    feedbackButton->offsetMax = {136, 160};
    feedbackGift = feedbackButton->Add<ui::Element>("Gift");
    feedbackGift->anchorMin = feedbackGift->anchorMax = {1, 0};
    feedbackGift->offsetMin = {-14, -6};
    feedbackGift->offsetMax = {4, 12};
    feedbackGift->color = kRed;
    feedbackGift->cornerRadius = 9;
    // The session is looked up when the button is tapped, not while the page is being built.
    feedbackSub_ = feedbackButton->onClick.Subscribe([this] { qb::FacebookPopup(session().popups); });
    settingsButton = AddButton(&page, "SettingsButton", "Settings", kGrey, 16);
    settingsButton->anchorMin = settingsButton->anchorMax = {1, 0};
    settingsButton->offsetMin = {-136, 124};
    settingsButton->offsetMax = {-16, 160};
    settingsSub_ = settingsButton->onClick.Subscribe([this] {
        // Tested at tap time, so the owner may set the callback after Build; with none set, the
        // tap does nothing.
        if (onSettings) onSettings();
    });

    fightCount = AddText(&page, "FightCount", 18, kMuted);
    fightCount->Place(0.5f, 0, 240, 30, 0, 142);

    auto* deckTitle = AddText(&page, "DeckTitle", 22, kWhite, true);
    deckTitle->Place(0.5f, 0, 480, 30, 0, 196);
    deckTitle->text = "Deck";

    auto* deck = page.Add<ui::Element>("Deck");
    deck->anchorMin = {0, 0};
    deck->anchorMax = {1, 0};
    deck->offsetMin = {12, 222};
    deck->offsetMax = {-12, 362};
    for (int i = 0; i < kDeckSlots; ++i) {
        auto* card = deck->Add<ui::Element>("DeckCard" + std::to_string(i));
        // Each card takes an equal fifth of the row: card 1 spans 0.2 to 0.4 of its width. The
        // 4-unit inset on both sides then leaves a gap of 8 between neighbours.
        card->anchorMin = {float(i) / kDeckSlots, 0};
        card->anchorMax = {float(i + 1) / kDeckSlots, 1};
        card->offsetMin = {4, 0};
        card->offsetMax = {-4, 0};
        card->cornerRadius = 10;
        deckCards[size_t(i)] = card;
        auto* portrait = card->Add<ui::Image>("Portrait");
        // The portrait stays out of hit testing, so a tap on it reaches the card beneath.
        portrait->raycastTarget = false;
        portrait->Place(0.5f, 0, 64, 64, 0, 38);
        deckPortraits[size_t(i)] = portrait;
        auto* name = AddText(card, "HeroName", 14, kWhite, true);
        name->Place(0.5f, 0.7f, 96, 22);
        deckNames[size_t(i)] = name;
        auto* level = AddText(card, "CardLevel", 14, kWhite);
        level->Place(0.5f, 0.88f, 96, 20);
        deckLevels[size_t(i)] = level;
    }

    notice = AddText(&page, "Notice", 18, kGold);
    notice->Place(0.5f, 1, 560, 30, 0, -158);

    fightButton = AddButton(&page, "Fight", "FIGHT", kGreen, 36);
    fightButton->Place(0.5f, 1, 300, 96, 0, -90);
    fightButton->cornerRadius = 20;
    fightSub_ = fightButton->onClick.Subscribe([this] {
        if (onFight) onFight();
    });
}

// Rereads everything from the session on each call and keeps no copy, so changes made elsewhere
// appear at the next refresh.
void FightScreen::Refresh(float) {
    qb::Session& s = session();
    // The save may not exist yet; a missing save and an empty name both end up as "Player".
    playerName->text = s.saveManager.save ? s.saveManager.CurrentName() : std::string();
    if (playerName->text.empty()) playerName->text = "Player";

    const int rating = s.rating.Rating;
    const int leagueId = s.rating.GetCurrentLeague(rating);
    // The numbered label is the fallback: it stays, as "League 3" for id 3, when no league matches
    // or the match has no name.
    std::string league = "League " + std::to_string(leagueId);
    for (const auto& l : s.rating.ratingOptions.leagues)
        if (l.leagueId == leagueId && !l.name.empty()) league = l.name;
    // The escaped bytes are the UTF-8 form of the middle dot.
    ratingText->text = "Rating " + std::to_string(rating) + "  \xc2\xb7  " + league;
    fightCount->text = "Fights: " + std::to_string(s.meta.fightCount);

    const auto deck = DeckInSlotOrder(s.collection);
    for (size_t i = 0; i < size_t(kDeckSlots); ++i) {
        ui::Element* card = deckCards[i];
        // Cards are filled by position in the sorted deck, not by slot number: entries in slots 0
        // and 3 land on the first two cards. The remaining cards are cleared, so a hero removed
        // from the deck leaves nothing behind.
        if (i >= deck.size()) {
            card->color = kPanel;
            deckPortraits[i]->sprite.clear();
            deckNames[i]->text.clear();
            deckLevels[i]->text.clear();
            continue;
        }
        // The hero's one face: its picture, name and colour, as on the board and the cards screen.
        const HeroFace face = FaceOf(deck[i]->hero);
        card->color = ToColor(Shade(face.colour, 0.42f));
        deckPortraits[i]->sprite = PortraitSprite(deck[i]->hero);
        deckNames[i]->text = face.name;
        deckLevels[i]->text = "Lv " + std::to_string(deck[i]->level);
    }

    const auto& claimed = s.resources.claimedButtonsRewards;
    const bool giftLeft =
        std::find(claimed.begin(), claimed.end(), qb::ButtonWithRewardType::facebook) == claimed.end();
    // Switches the dot only when its state really changes, not on every refresh.
    if (feedbackGift->activeSelf() != giftLeft) feedbackGift->SetActive(giftLeft);

    // Waiting for the day takes precedence over the loss message; when neither applies, the old
    // text is cleared.
    if (s.meta.fightWaitsForDay)
        notice->text = qb::MetaGameManager::kCheckingTheDay;
    else if (s.meta.lastBattleCountedAsLoss)
        notice->text = qb::MetaGameManager::kBattleCountedAsLoss;
    else
        notice->text.clear();

    auto* controller = s.meta.sceneController;
    // The null test comes before Loading(), so the button simply stays disabled while there is no
    // scene controller.
    fightButton->interactable = s.meta.loadFinished && controller && !controller->Loading();
}

}  // namespace frontend
