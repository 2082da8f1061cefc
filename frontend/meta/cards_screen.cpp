/*
 * Builds the cards screen from element-tree cards and turns taps on them into changes of the
 * session's collection. Each frame CardsScreen::Refresh makes the popups and the controller if
 * they do not exist yet, then lets the controller compare a signature of the collection with the
 * one it last built. A difference rebuilds the grid and the deck row, and every frame the values
 * on the cards are redrawn. Taps go through Select, which may hand the press to the tutorial
 * first, and a swap keeps its waiting hero in the collection's selectedToDeckCard. Card pointers
 * live inside their buttons, so a rebuild has to drop the subscriptions and pointers to the old
 * cards.
 */
#include "frontend/meta/cards_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "frontend/icons.h"
#include "frontend/meta/fight_screen.h"
#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend/meta/widgets.h"
#include "frontend/scene_painter.h"
#include "meta/core/session.h"
#include "meta/notifications/standard_badges.h"

namespace frontend {

namespace ui = engine::ui;

namespace {

const ui::Color kBackground = ui::Color::Hex(0x1d2433);
const ui::Color kPanel = ui::Color::Hex(0x2b3448);
const ui::Color kMuted = ui::Color::Hex(0xa8b3c7);
const ui::Color kIdleFill = ui::Color::Hex(0x4f8fe6);
const ui::Color kUpgradeFill = ui::Color::Hex(0x4cc35e);
// A row takes 200 plus the gap of 10, so rows repeat every 210. Cell places cards with this step
// and BuildGrid measures the finished rows with it, so the two must agree.
constexpr float kRowHeight = 200;
constexpr float kRowGap = 10;

using widgets::AddText;

// A box across the parent's width at a fixed height from its top.
void Band(ui::Element* e, float top, float height, float inset = 0) {
    e->anchorMin = {0, 0};
    e->anchorMax = {1, 0};
    e->offsetMin = {inset, top};
    e->offsetMax = {-inset, top + height};
}

// The cell of a grid item: its column's share of the width, its row's pixels.
void Cell(ui::Element* e, int index, float top) {
    const int col = index % UICardsScreenController::kColumns,
              row = index / UICardsScreenController::kColumns;
    e->anchorMin = {float(col) / UICardsScreenController::kColumns, 0};
    e->anchorMax = {float(col + 1) / UICardsScreenController::kColumns, 0};
    e->offsetMin = {5, top + float(row) * (kRowHeight + kRowGap)};
    e->offsetMax = {-5, top + float(row) * (kRowHeight + kRowGap) + kRowHeight};
}

// Division rounded up, so a part-filled row counts as a whole one: 4 items give (4 + 2) / 3 = 2
// rows, 3 give 1 and 0 give none.
int RowsOf(int items) {
    return (items + UICardsScreenController::kColumns - 1) / UICardsScreenController::kColumns;
}

}  // namespace

// The returned pointer is owned by the tree and must not be deleted or kept after the button is
// gone. The caller still has to place the button and, if it should answer taps, wire it.
Card* MakeCard(ui::Element* parent, const std::string& name, WhereIsCard where, qb::Heroes hero,
               bool isRealCard, bool withMenu) {
    auto* button = parent->Add<ui::Button>(name);
    // The card's parts are owned by the tree; the record of them lives as long as the button.
    struct CardHolder : ui::Element {
        Card card;
    };
    auto* holder = button->Add<CardHolder>("CardState");
    // The holder sits over the button only to carry data, so it must not catch the pointer.
    holder->raycastTarget = false;
    Card& c = holder->card;
    c.selectionState = where;
    c.hero = hero;
    c.isFakeCard = !isRealCard;
    c.button = button;
    button->cornerRadius = 12;
    if (!isRealCard) {
        // An empty place of the grid: nothing to see, nothing to tap.
        button->raycastTarget = false;
        // The part pointers other than the button stay null from here on, which is why code that
        // draws a card tests isFakeCard first. This return also means a placeholder gets no menu
        // even when withMenu is true.
        return &c;
    }
    button->color = kPanel;
    c.back = button->Add<ui::Element>("Back");
    c.back->Stretch();
    c.back->cornerRadius = 12;
    c.factionBar = button->Add<ui::Element>("FactionBar");
    Band(c.factionBar, 0, 8);
    c.factionBar->cornerRadius = 4;
    c.portrait = button->Add<ui::Image>("Portrait");
    c.portrait->raycastTarget = false;
    c.portrait->anchorMin = {0.18f, 0.08f};
    c.portrait->anchorMax = {0.82f, 0.56f};
    c.portrait->sprite = PortraitSprite(hero);
    c.heroName = AddText(button, "HeroName", 14, ui::Color::Hex(0xffffff), true);
    c.heroName->anchorMin = {0, 0.56f};
    c.heroName->anchorMax = {1, 0.68f};
    // Hidden until UpdateUIElements or SetNotFoundState fills in the name.
    c.heroName->SetActive(false);
    c.levelText = AddText(button, "Level", 14, ui::Color::Hex(0xffffff), true);
    c.levelText->anchorMin = {0, 0.66f};
    c.levelText->anchorMax = {1, 0.78f};
    c.slider = button->Add<ui::Slider>("CardsSlider");
    c.slider->raycastTarget = false;
    c.slider->interactable = false;
    c.slider->anchorMin = {0.2f, 0.82f};
    c.slider->anchorMax = {0.94f, 0.94f};
    c.slider->color = ui::Color::Hex(0x141a26);
    // UpdateUIElements finds this child by the name "Fill" and uses the result unchecked, so a new
    // name has to be changed there too.
    c.slider->Add<ui::Element>("Fill")->color = kIdleFill;
    c.sliderText = AddText(button, "SliderText", 12, ui::Color::Hex(0xffffff), true);
    c.sliderText->anchorMin = {0.2f, 0.82f};
    c.sliderText->anchorMax = {0.94f, 0.94f};
    c.arrow = button->Add<ui::Image>("Arrow");
    c.arrow->raycastTarget = false;
    c.arrow->anchorMin = {0.04f, 0.8f};
    c.arrow->anchorMax = {0.2f, 0.96f};
    c.arrow->sprite = "icon:upgrade";
    c.notifGO = button->Add<ui::Element>("NewDot");
    // Both anchors are the top right corner, so the dot keeps a fixed size of 16 by 16 whatever
    // the card's size. The radius of 8 makes it round.
    c.notifGO->anchorMin = c.notifGO->anchorMax = {1, 0};
    c.notifGO->offsetMin = {-22, 6};
    c.notifGO->offsetMax = {-6, 22};
    c.notifGO->color = ui::Color::Hex(0xe23b3b);
    c.notifGO->cornerRadius = 8;
    c.notifGO->SetActive(false);
    // Without a menu the menu, infoButton, infoLabel and useButton pointers stay null. Wire and
    // UpdateUIElements test for that, while CloseMenu relies on being given only a card that has a
    // menu.
    if (withMenu) {
        c.menu = button->Add<ui::Element>("Menu");
        c.menu->tag = "CardMenu";
        c.menu->Stretch();
        c.menu->color = ui::Color::Hex(0x0b0f18, 0.82f);
        c.menu->cornerRadius = 12;
        c.menu->raycastTarget = true;
        c.menu->SetActive(false);
        const std::string kind(qb::EnumName(hero));
        // The label pointer is handed back only for a button whose caption changes later. Info
        // needs it because it can turn into "Upgrade"; Use passes null.
        auto menuButton = [&](const std::string& buttonName, const std::string& caption, float y0, float y1,
                              ui::Color colour, ui::Text** label) {
            auto* b = c.menu->Add<ui::Button>(buttonName);
            b->tag = "CardMenu";
            b->anchorMin = {0.1f, y0};
            b->anchorMax = {0.9f, y1};
            b->color = colour;
            b->cornerRadius = 10;
            auto* t = AddText(b, "Label", 18, ui::Color::Hex(0xffffff), true);
            t->Stretch();
            t->text = caption;
            if (label) *label = t;
            return b;
        };
        c.infoButton =
            menuButton("InfoButton_" + kind, "Info", 0.16f, 0.44f, ui::Color::Hex(0x4a5570), &c.infoLabel);
        c.useButton = menuButton("UseButton_" + kind, "Use", 0.56f, 0.84f, ui::Color::Hex(0x3fae5a), nullptr);
    }
    return &c;
}

// A card drawn with another hero's entry would mix two heroes, so a mismatch leaves it untouched.
// An entry with 7 cards of 10 shows "7/10" and the idle look; at 10 of 10 the fill turns to the
// upgrade colour, the arrow loses its grey and Info becomes "Upgrade".
void UpdateUIElements(Card& card, const qb::HeroesCollectionData& entry, int cardsRequired) {
    if (card.isFakeCard || entry.hero != card.hero) return;
    card.notifGO->SetActive(entry.newFlag);
    const bool top = entry.level >= qb::HeroCollectionManager::kMaxLevel;
    card.slider->minValue = 0;
    // At least 1, so that a cost of zero does not give the slider an empty range.
    card.slider->maxValue = float(std::max(1, cardsRequired));
    // At the top level the slider is shown full whatever the number of cards left over.
    card.slider->SetValue(top ? card.slider->maxValue : float(entry.cardsAmount));
    card.sliderText->text =
        top ? std::string("Max") : std::to_string(entry.cardsAmount) + "/" + std::to_string(cardsRequired);
    card.levelText->text = "Level " + std::to_string(entry.level);
    // The faction keeps its band on top; the card wears its hero's own colour and name, as the
    // hero does on every other screen.
    const Rgba faction = FactionColour(HeroFaction(entry.hero));
    card.factionBar->color = ToUiColor(faction);
    card.back->color = ToUiColor(Shade(FaceOf(entry.hero).colour, 0.42f));
    card.heroName->SetActive(true);
    card.heroName->text = HeroDisplayName(entry.hero);
    // The upgrade look once the cards are enough; a hero at the top level has nothing to reach.
    card.upgradeLook = !top && entry.cardsAmount >= cardsRequired;
    card.arrowAnimation = card.upgradeLook ? "Card_arrow_upgrade" : "Card_arrow_idle";
    card.slider->FindChild("Fill")->color = card.upgradeLook ? kUpgradeFill : kIdleFill;
    card.arrow->grey = !card.upgradeLook;
    if (card.infoLabel) card.infoLabel->text = card.upgradeLook ? "Upgrade" : "Info";
}

// Applied once, when the grid makes the card. It holds because Refresh skips cards of this section
// when it redraws; UpdateUIElements would otherwise write a level over "Not found".
void SetNotFoundState(Card& card) {
    if (card.isFakeCard) return;
    card.slider->SetActive(false);
    card.sliderText->SetActive(false);
    card.arrow->SetActive(false);
    card.notifGO->SetActive(false);
    card.levelText->text = "Not found";
    card.levelText->textColor = kMuted;
    card.heroName->SetActive(true);
    card.heroName->text = HeroDisplayName(card.hero);
    card.back->color = ui::Color::Hex(0x3a3d44);
    card.factionBar->color = ui::Color::Hex(0x6a6d74);
    card.portrait->grey = true;
}

UICardsScreenController::UICardsScreenController(ui::Element* root, qb::Session& session, HeroPopups& popups)
    : root_(root), session_(session), popups_(popups) {
    // Set before Refresh, which makes the first cards and asks for their portraits and colours.
    SetPictureCatalogue(session.collection.battleData);
    Build();
    Refresh();
}

UICardsScreenController::~UICardsScreenController() = default;

void UICardsScreenController::Build() {
    auto* bg = root_->Add<ui::Element>("CardsBackground");
    bg->Stretch();
    bg->color = kBackground;
    bg->raycastTarget = true;
    // A press that reaches the bare background counts as a press outside the menu.
    bg->onPointerDown = [this](ui::PointerEventData&) { CloseMenu(); };

    auto* deckTitle = AddText(root_, "DeckTitle", 18, ui::Color::Hex(0xffffff), true);
    Band(deckTitle, 4, 28, 16);
    deckTitle->align = ui::TextAlign::Left;
    deckTitle->text = "Battle deck";
    deckRow_ = root_->Add<ui::Element>("CardsDeck");
    Band(deckRow_, 34, 150, 10);

    collectionBlock = root_->Add<ui::Element>("CollectionBlock");
    collectionBlock->Stretch();
    // The deck row ends at 34 + 150 = 184, so both blocks below it start at 192. They share this
    // area and take turns: one is hidden when the other is shown.
    collectionBlock->offsetMin = {0, 192};
    auto* title = AddText(collectionBlock, "CollectionTitle", 18, ui::Color::Hex(0xffffff), true);
    Band(title, 0, 28, 16);
    title->align = ui::TextAlign::Left;
    title->text = "Collection";
    auto* caption = AddText(collectionBlock, "FoundCaption", 14, kMuted);
    caption->anchorMin = {0.5f, 0};
    caption->anchorMax = {1, 0};
    caption->offsetMin = {0, 0};
    caption->offsetMax = {-52, 28};
    caption->align = ui::TextAlign::Right;
    caption->text = "Found";
    foundCounter = AddText(collectionBlock, "FoundCounter", 18, ui::Color::Hex(0xffd166), true);
    foundCounter->anchorMin = {1, 0};
    foundCounter->anchorMax = {1, 0};
    foundCounter->offsetMin = {-48, 0};
    foundCounter->offsetMax = {-12, 28};
    grid = collectionBlock->Add<ui::ScrollView>("CollectionGrid");
    grid->Stretch();
    grid->offsetMin = {10, 32};
    grid->offsetMax = {-10, -6};
    // Dragging the grid closes the open menu, so it does not travel along with its card.
    grid->onBeginDrag = [this](ui::PointerEventData&) { CloseMenu(); };
    gridContent_ = grid->content();

    selectedToDeckBlock = root_->Add<ui::Element>("SelectionBlock");
    selectedToDeckBlock->Stretch();
    selectedToDeckBlock->offsetMin = {0, 192};
    auto* ask = AddText(selectedToDeckBlock, "SelectionText", 18, ui::Color::Hex(0xffffff), true);
    Band(ask, 10, 30, 16);
    ask->text = "Tap a deck card to swap it out";
    auto* cancel = selectedToDeckBlock->Add<ui::Button>("CancelSelection");
    cancel->Place(0.5f, 0, 200, 56, 0, 330);
    cancel->color = ui::Color::Hex(0x4a5570);
    cancel->cornerRadius = 14;
    auto* cancelLabel = AddText(cancel, "Label", 20, ui::Color::Hex(0xffffff), true);
    cancelLabel->Stretch();
    cancelLabel->text = "CANCEL";
    // Kept apart from the grid and deck subscriptions because this button is made once and
    // outlives every rebuild.
    subs_.push_back(cancel->onClick.Subscribe([this] { CancelSelection(); }));
    // The screen starts in its normal state, with the collection showing and no hero waiting for a
    // swap.
    selectedToDeckBlock->SetActive(false);
}

// Levels, card counts and the new flag are left out on purpose, since they only need a redraw.
// With hero value 3 in the deck, 5 outside it and 7 not found, the text is "3d,5c,|7,".
std::string UICardsScreenController::Signature() const {
    // What the grids are made of: the heroes, in order, and which of them are in the deck.
    std::string s;
    for (const auto& e : session_.collection.heroesList)
        s += std::to_string(int(e.hero)) + (e.inDeck ? "d" : "c") + ",";
    s += "|";
    for (const auto& e : session_.collection.notFoundCards) s += std::to_string(int(e.hero)) + ",";
    return s;
}

// The handlers hold a raw pointer to the card, so each subscription goes into the list that is
// cleared when that card's row or grid is rebuilt. Deck cards use deckSubs_, the others gridSubs_.
void UICardsScreenController::Wire(Card& card) {
    Card* c = &card;
    (card.selectionState == WhereIsCard::Deck ? deckSubs_ : gridSubs_)
        .push_back(card.button->onClick.Subscribe([this, c] { Select(*c); }));
    if (card.useButton)
        gridSubs_.push_back(card.useButton->onClick.Subscribe([this, c] { ButtonUseClick(*c); }));
    if (card.infoButton)
        gridSubs_.push_back(card.infoButton->onClick.Subscribe([this, c] { ButtonInfoClick(*c); }));
}

// A placeholder comes with a null entry, and the hero it is given is mere filler. Only real cards
// are counted and wired, but both kinds take a cell and enter collectionItems, so loops over that
// list meet placeholders too.
void UICardsScreenController::AddCardToList(const qb::HeroesCollectionData* entry, bool isRealCard,
                                            int index) {
    const std::string name = isRealCard ? "CollectionCard_" + std::string(qb::EnumName(entry->hero))
                                        : "FakeCard" + std::to_string(index);
    Card* card = MakeCard(gridContent_, name, WhereIsCard::Collection, entry ? entry->hero : qb::Heroes::Tank,
                          isRealCard, true);
    Cell(card->button, index, 0);
    collectionItems.push_back(card);
    if (isRealCard) {
        ++foundCardsCount;
        Wire(*card);
    }
}

void UICardsScreenController::BuildGrid() {
    // The handlers go first, since they point at cards that are destroyed just below.
    gridSubs_.clear();
    // The open menu disappears with its card, so the pointer is only forgotten. Calling CloseMenu
    // after the cards are gone would touch freed memory.
    alreadySelectedCard = nullptr;
    while (gridContent_->ChildCount() > 0) {
        ui::Element* child = gridContent_->Child(0);
        // Moving the child out is what lowers ChildCount and ends the loop, even if Destroy
        // removes the element later. It also leaves the grid empty before new cards with the same
        // names are added.
        child->SetParent(root_);
        child->Destroy();
    }
    collectionItems.clear();
    notFoundCollectionItems.clear();
    foundCardsCount = 0;
    const auto& heroes = session_.collection.heroesList;
    const int fakes = qb::HeroCollectionManager::FakeCardsFor(int(heroes.size()));
    int index = 0;
    // Placeholders first, then the real cards from the newest found to the first.
    for (int i = 0; i < fakes; ++i) AddCardToList(nullptr, false, index++);
    for (auto it = heroes.rbegin(); it != heroes.rend(); ++it) AddCardToList(&*it, true, index++);
    // The running height of the content. With 2 placeholders and 7 heroes there are 9 items in 3
    // rows, so top is 630; the title then takes 636 to 664 and the grey cards start at 670.
    float top = float(RowsOf(index)) * (kRowHeight + kRowGap);
    const auto& notFound = session_.collection.notFoundCards;
    if (!notFound.empty()) {
        auto* title = AddText(gridContent_, "NotFoundTitle", 18, kMuted, true);
        Band(title, top + 6, 28, 6);
        title->align = ui::TextAlign::Left;
        title->text = "Not found yet";
        top += 40;
        int i = 0;
        for (const auto& e : notFound) {
            Card* card = MakeCard(gridContent_, "NotFoundCard_" + std::string(qb::EnumName(e.hero)),
                                  WhereIsCard::NotFoundSection, e.hero, true, false);
            // These cards count their own index from zero, so the section starts in the first
            // column however the grid above ended.
            Cell(card->button, i++, top);
            SetNotFoundState(*card);
            Wire(*card);
            notFoundCollectionItems.push_back(card);
        }
        top += float(RowsOf(i)) * (kRowHeight + kRowGap);
    }
    gridContent_->offsetMin = {0, 0};
    // The content ends below the last row placed, so the grey section can be scrolled to as well.
    gridContent_->offsetMax = {0, top};
    foundCounter->text = std::to_string(foundCardsCount);
}

void UICardsScreenController::AddCardToDeck(const qb::HeroesCollectionData& entry) {
    // Keeps the slot inside the five entries of deckCards. Slot 2 covers the width from 0.4 to 0.6
    // of the row, less 3 on each side.
    const int slot = std::clamp(entry.slotNumberInDeck, 0, 4);
    Card* card =
        MakeCard(deckRow_, "CardsDeck" + std::to_string(slot), WhereIsCard::Deck, entry.hero, true, false);
    card->button->anchorMin = {float(slot) / 5, 0};
    card->button->anchorMax = {float(slot + 1) / 5, 1};
    card->button->offsetMin = {3, 0};
    card->button->offsetMax = {-3, 0};
    deckCards[size_t(slot)] = card;
    Wire(*card);
}

void UICardsScreenController::BuildDeck() {
    deckSubs_.clear();
    while (deckRow_->ChildCount() > 0) {
        ui::Element* child = deckRow_->Child(0);
        child->SetParent(root_);
        child->Destroy();
    }
    // Slots without an entry stay null, so every loop over deckCards has to test for it.
    deckCards = {};
    for (const auto* e : session_.collection.DeckEntries()) AddCardToDeck(*e);
}

// The order matters: rebuild first so that the pointers are fresh, then open the buttons, redraw,
// and last apply the tutorial's limits. New cards start as selectable, so the limits have to be
// set again after a rebuild.
void UICardsScreenController::Refresh() {
    auto& collection = session_.collection;
    const std::string signature = Signature();
    // A signature holds at least the "|", while built_ starts empty, so the first call builds both
    // grids.
    if (signature != built_) {
        built_ = signature;
        BuildGrid();
        BuildDeck();
    }
    auto redraw = [&](Card* c) {
        // Accepts null, which lets empty deck slots and a missing selection card pass through the
        // same call.
        if (!c || c->isFakeCard || c->selectionState == WhereIsCard::NotFoundSection) return;
        if (const auto* e = collection.Find(c->hero))
            UpdateUIElements(*c, *e, collection.GetNextUpgradeCost(c->hero).cardsRequired);
    };
    // Taps are open again each frame; the tutorial's view then locks those its step holds.
    for (Card* c : deckCards)
        if (c) c->button->interactable = true;
    for (Card* c : collectionItems)
        if (c) c->button->interactable = true;
    // Whether a hero may be used can change while its menu is open, so the button is checked again
    // each frame.
    if (alreadySelectedCard && alreadySelectedCard->useButton)
        alreadySelectedCard->useButton->interactable = collection.CanUseInDeck(alreadySelectedCard->hero);
    for (Card* c : deckCards) redraw(c);
    for (Card* c : collectionItems) redraw(c);
    redraw(selectionCard);
    // The tutorial's hold on the cards: while it guides the deck swap only its cards answer.
    const auto& t = session_.tutorial;
    const auto step = t.isTutorialFinished ? std::nullopt : t.activeStep();
    const auto newCard = collection.GetNewCardInCollection();
    // With no step all cards answer. The two replace steps lock the whole collection, the newCard
    // step leaves only the new hero's card, and other steps lock nothing here.
    for (Card* c : collectionItems)
        c->tutorialSelectable =
            !step || (*step != qb::StepId::replaceCardButton && *step != qb::StepId::replaceCard &&
                      (*step != qb::StepId::newCard || (newCard && c->hero == *newCard)));
    for (size_t i = 0; i < deckCards.size(); ++i)
        if (deckCards[i])
            deckCards[i]->tutorialSelectable = !step || *step != qb::StepId::replaceCard || i == 4;
    // The "use" step lights the new card's use button: its menu opens for it.
    if (step == qb::StepId::replaceCardButton && newCard)
        if (Card* c = FindCard("CollectionCard_" + std::string(qb::EnumName(*newCard))); c && c->state == 0) {
            // The test for state 0 keeps this from running again while the menu is open. If the
            // player closes it during this step, the next frame opens it again.
            CloseMenu();
            c->state = 1;
            c->menu->SetActive(true);
            c->useButton->interactable = collection.CanUseInDeck(c->hero);
            alreadySelectedCard = c;
            ScrollTo(*c);
        }
    // The newCard step holds the grid still. ScrollTo reads the same flag, so scrolling from code
    // stops as well.
    isScrollableCards = !step || *step != qb::StepId::newCard;
    grid->interactable = isScrollableCards;
    foundCounter->text = std::to_string(foundCardsCount);
}

// Returns null for an unknown name. The card in the selection block is not searched.
Card* UICardsScreenController::FindCard(const std::string& name) const {
    for (Card* c : deckCards)
        if (c && c->button->name == name) return c;
    for (const auto* list : {&collectionItems, &notFoundCollectionItems})
        for (Card* c : *list)
            if (c->button->name == name) return c;
    return nullptr;
}

// When the tutorial has a button of this name, its Press replaces the action, and a false result
// tells the caller to stop. Otherwise the action runs, if there is one, and the result is true.
// Callers therefore read the collection afterwards to learn what changed.
bool UICardsScreenController::PressThrough(const std::string& name, const std::function<void()>& action) {
    if (auto* b = session_.tutorial.FindButton(name)) return b->Press();
    if (action) action();
    return true;
}

void UICardsScreenController::Select(Card& card) {
    // State 1 means this card's menu is already open, so a second tap on it does nothing.
    if (!card.tutorialSelectable || card.isFakeCard || card.selectionState == WhereIsCard::NotFoundSection ||
        card.state == 1)
        return;
    auto& collection = session_.collection;
    // Told before the popup and tab checks, so the card counts as seen even when the tap opens
    // nothing.
    collection.CardSeen(card.hero);
    if (popups_.IsOpen()) return;
    const HeroPopups::Tab tab = shownTab ? shownTab() : HeroPopups::Tab::Cards;
    const bool infoAllowed = session_.tutorial.isTutorialFinished;
    if (tab != HeroPopups::Tab::Cards) {
        if (infoAllowed) popups_.OpenHeroInfoPopup(card.hero, tab);
        return;
    }
    if (card.selectionState == WhereIsCard::Collection) {
        // The guide's new-card step waits for this card's tap (its scene button).
        if (!PressThrough(card.button->name, {})) return;
        // Only one menu may be open, so the previous one is closed before this card becomes
        // alreadySelectedCard.
        CloseMenu();
        card.state = 1;
        card.menu->SetActive(true);
        card.useButton->interactable = collection.CanUseInDeck(card.hero);
        alreadySelectedCard = &card;
        ScrollTo(card);
        return;
    }
    if (card.selectionState != WhereIsCard::Deck) return;
    // Read before the press, because a successful swap clears selectedToDeckCard and the tap would
    // then look like an ordinary one.
    const bool waiting = collection.selectedToDeckCard.has_value();
    const qb::Heroes hero = card.hero;
    if (!PressThrough(card.button->name, [&] {
            if (waiting) collection.RemoveHeroFromDeck(hero);
        }))
        return;
    if (waiting) {
        if (!collection.selectedToDeckCard) {
            // Swapped: the deck shows the new hero, the collection comes back.
            SelectionBlockVisible(false);
            CollectionBlockVisible(true);
        }
        // While a hero waits, a deck tap never opens the popup. If the swap did not happen, the
        // selection block stays up for another try.
        return;
    }
    if (infoAllowed) popups_.OpenHeroInfoPopup(hero, HeroPopups::Tab::Cards);
}

// Starts a swap without changing the deck: it marks the hero as waiting and shows the selection
// block. The deck changes later, when Select handles a tap on a deck card.
void UICardsScreenController::ButtonUseClick(Card& card) {
    auto& collection = session_.collection;
    if (!collection.CanUseInDeck(card.hero)) return;
    const qb::Heroes hero = card.hero;
    if (!PressThrough(card.useButton->name, [&] { collection.SelectHeroToDeck(hero); })) return;
    // The press may have gone to the tutorial, so the block changes only if this hero really is
    // the one waiting.
    if (collection.selectedToDeckCard != hero) return;
    CloseMenu();
    ChangeCardInSelectedBlock(hero);
    CollectionBlockVisible(false);
    SelectionBlockVisible(true);
}

// Serves both captions of the button: "Info" and "Upgrade" open the same popup. It does nothing
// until the tutorial is finished.
void UICardsScreenController::ButtonInfoClick(Card& card) {
    if (!session_.tutorial.isTutorialFinished) return;
    const qb::Heroes hero = card.hero;
    CloseMenu();
    popups_.OpenHeroInfoPopup(hero, HeroPopups::Tab::Cards);
}

// Does nothing when no menu is open, so callers need not check. Setting state back to 0 is what
// lets Select open the card again.
void UICardsScreenController::CloseMenu() {
    if (!alreadySelectedCard) return;
    alreadySelectedCard->state = 0;
    alreadySelectedCard->menu->SetActive(false);
    alreadySelectedCard = nullptr;
}

void UICardsScreenController::CancelSelection() {
    // With no hero waiting, the next tap on a deck card is an ordinary one again.
    session_.collection.selectedToDeckCard.reset();
    SelectionBlockVisible(false);
    CollectionBlockVisible(true);
}

// The card belongs to its button, so destroying the button ends the old card and the pointer is
// cleared at once. The new card is not wired and ignores the pointer, as it only shows the waiting
// hero; Refresh fills in its values.
void UICardsScreenController::ChangeCardInSelectedBlock(qb::Heroes hero) {
    if (selectionCard) {
        selectionCard->button->Destroy();
        selectionCard = nullptr;
    }
    selectionCard = MakeCard(selectedToDeckBlock, "SelectedCard", WhereIsCard::Selection, hero, true, false);
    selectionCard->button->Place(0.5f, 0, 150, kRowHeight, 0, 160);
    selectionCard->button->raycastTarget = false;
}

void UICardsScreenController::SelectionBlockVisible(bool shown) {
    selectedToDeckBlock->SetActive(shown);
}

void UICardsScreenController::CollectionBlockVisible(bool shown) {
    collectionBlock->SetActive(shown);
}

void UICardsScreenController::ScrollTo(const Card& card) {
    if (!isScrollableCards || collectionItems.empty()) return;
    // The card's row at the top of the view, as far as the content lets it.
    const ui::Rect c = gridContent_->rect(), r = card.button->rect();
    grid->SetScroll({0, r.y - c.y});
}

CardsScreen::~CardsScreen() = default;

// Only remembers the page; the rest waits for Create.
void CardsScreen::Build(ui::Element& page) {
    page_ = &page;
}

void CardsScreen::Create() {
    // The shell's popup layer comes after the screens, so the parts that use it are made at the
    // first refresh.
    UIMetaController& shell = Shell();
    ui::Element* layer = shell.popupLayer ? shell.popupLayer : page_;
    // Made before the controller, which keeps a reference to it. The members are declared in the
    // same order, so the controller is also destroyed first.
    popups_ = std::make_unique<HeroPopups>(layer, session());
    popups_->SetArea(HeroPopups::Tab::Cards, shell.page(qb::CurrentScreen::Cards));
    popups_->SetArea(HeroPopups::Tab::Fight, shell.page(qb::CurrentScreen::Fight));
    popups_->SetArea(HeroPopups::Tab::Village, shell.page(qb::CurrentScreen::Village));
    popups_->onSwipeAllowed = [&shell](bool allowed) { shell.SwipeHandler(allowed); };
    controller_ = std::make_unique<UICardsScreenController>(page_, session(), *popups_);
    // The fight screen's deck cards open the hero's popup over the fight screen.
    for (size_t i = 0; i < shell.deckCards.size(); ++i) {
        ui::Element* card = shell.deckCards[i];
        if (!card) continue;
        card->raycastTarget = true;
        // The handler keeps the slot index and not the hero, because a swap can change who stands
        // there. The hero is looked up at the tap, and a slot beyond the current deck is ignored.
        card->onPointerClick = [this, i](ui::PointerEventData&) {
            auto& s = session();
            const auto deck = DeckInSlotOrder(s.collection);
            if (i >= deck.size()) return;
            const qb::Heroes hero = deck[i]->hero;
            s.collection.CardSeen(hero);
            if (!popups_->IsOpen() && s.tutorial.isTutorialFinished)
                popups_->OpenHeroInfoPopup(hero, HeroPopups::Tab::Fight);
        };
    }
    // Read at each tap, so a card acts for the screen shown at that moment. Screens other than
    // Fight and Village count as Cards.
    controller_->shownTab = [&shell] {
        switch (shell.currentScreen()) {
            case qb::CurrentScreen::Fight:
                return HeroPopups::Tab::Fight;
            case qb::CurrentScreen::Village:
                return HeroPopups::Tab::Village;
            default:
                return HeroPopups::Tab::Cards;
        }
    };
}

void CardsScreen::Refresh(float dt) {
    if (!controller_) Create();
    controller_->Refresh();
    popups_->Update(dt);
    auto& s = session();
    // Brings the red flag up to date before it is read for the badge; taps handled since the last
    // frame may have changed it.
    s.collection.UpdateRedNotification();
    Shell().SetBadge(qb::CurrentScreen::Cards, s.collection.cardsButtonRedNotification ||
                                                   qb::AnyCardUpgradable(s.collection, s.resources));
}

void CardsScreen::OnHidden() {
    // The screen can be hidden before its first refresh, when there is no controller yet.
    if (controller_) controller_->CloseMenu();
}

}  // namespace frontend
