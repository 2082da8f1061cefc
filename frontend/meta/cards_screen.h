// The cards screen: the battle deck of five above the collection grid and the heroes not found
// yet, in grey. A tap on a collection card opens its menu (info, use); "use" waits for a tap on a
// deck card, which swaps the two heroes; a tap on a deck card with no card waiting opens the hero
// info popup. Every card shows its level, its cards toward the next level on a slider (with the
// upgrade look once they are enough), its faction's colour and, for a new hero, a dot until its
// card is tapped. The rules are the collection's; this screen draws them and sends the taps.
//
// Element names (for tests and the tutorial): CardsDeck0..CardsDeck4 (the deck cards),
// CollectionCard_<Hero>, NotFoundCard_<Hero>, FakeCard<N> (placeholders), on every card Back,
// Portrait, FactionBar, Level, CardsSlider (its Fill), SliderText, Arrow, NewDot, HeroName, Menu
// (tagged "CardMenu") with InfoButton_<Hero> and UseButton_<Hero>; FoundCounter, CollectionBlock,
// SelectionBlock (with SelectedCard and CancelSelection), CollectionGrid.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <memory>
#include "config/battle_types.h"
#include "engine/event.h"
#include "engine/ui/ui.h"
#include "frontend/meta/hero_popups.h"
#include "frontend/meta/meta_screen.h"

namespace qb {
class Session;
struct HeroesCollectionData;
}  // namespace qb

namespace frontend {

enum class WhereIsCard { Collection = 0, Selection = 1, Deck = 2, InfoPopup = 3, NotFoundSection = 4 };

// One hero card picture and its parts.
struct Card {
    WhereIsCard selectionState = WhereIsCard::Collection;
    qb::Heroes hero = qb::Heroes::Tank;
    int state = 0;  // 1 while its menu is open
    bool isFakeCard = false;
    bool tutorialSelectable = true;
    bool upgradeLook = false;
    std::string arrowAnimation;  // "Card_arrow_upgrade" or "Card_arrow_idle"
    engine::ui::Button* button = nullptr;
    engine::ui::Element* back = nullptr;
    engine::ui::Image* portrait = nullptr;
    engine::ui::Element* factionBar = nullptr;
    engine::ui::Text* levelText = nullptr;
    engine::ui::Slider* slider = nullptr;
    engine::ui::Text* sliderText = nullptr;
    engine::ui::Image* arrow = nullptr;
    engine::ui::Element* notifGO = nullptr;
    engine::ui::Text* heroName = nullptr;
    engine::ui::Element* menu = nullptr;
    engine::ui::Button* infoButton = nullptr;
    engine::ui::Text* infoLabel = nullptr;
    engine::ui::Button* useButton = nullptr;
};

// Builds a card under `parent` in the rectangle the caller places afterwards. A placeholder
// (`isRealCard` false) is an empty card that shows nothing.
Card* MakeCard(engine::ui::Element* parent, const std::string& name, WhereIsCard where, qb::Heroes hero,
               bool isRealCard, bool withMenu);
// The card's texts from the hero's entry (only for the card's own hero).
void UpdateUIElements(Card& card, const qb::HeroesCollectionData& entry, int cardsRequired);
// Grey, with the name and "Not found" instead of the level and the slider.
void SetNotFoundState(Card& card);

class UICardsScreenController {
public:
    static constexpr int kColumns = 3;

    // `root` is the screen's area; the popups open through `popups`.
    UICardsScreenController(engine::ui::Element* root, qb::Session& session, HeroPopups& popups);
    ~UICardsScreenController();
    UICardsScreenController(const UICardsScreenController&) = delete;
    UICardsScreenController& operator=(const UICardsScreenController&) = delete;

    // Once a frame: rebuilds the grids when the collection changed, redraws every card.
    void Refresh();
    // A tap on a card, as the card's button sends it.
    void Select(Card& card);
    // The use button of the card whose menu is open.
    void ButtonUseClick(Card& card);
    void ButtonInfoClick(Card& card);
    // A press outside any card menu closes the open one.
    void CloseMenu();
    void CancelSelection();
    // Scrolls the grid so the card shows (while the grid may scroll).
    void ScrollTo(const Card& card);

    // Shown on the cards screen? (Cards elsewhere open the info popup for their own tab.)
    std::function<HeroPopups::Tab()> shownTab;

    std::array<Card*, 5> deckCards{};
    std::vector<Card*> collectionItems, notFoundCollectionItems;
    int foundCardsCount = 0;
    Card* alreadySelectedCard = nullptr;
    bool isScrollableCards = true;
    engine::ui::Element* selectedToDeckBlock = nullptr;
    engine::ui::Element* collectionBlock = nullptr;
    engine::ui::ScrollView* grid = nullptr;
    engine::ui::Text* foundCounter = nullptr;
    Card* selectionCard = nullptr;

    Card* FindCard(const std::string& name) const;

private:
    void Build();
    void BuildGrid();
    void BuildDeck();
    void AddCardToList(const qb::HeroesCollectionData* entry, bool isRealCard, int index);
    void AddCardToDeck(const qb::HeroesCollectionData& entry);
    void ChangeCardInSelectedBlock(qb::Heroes hero);
    void SelectionBlockVisible(bool shown);
    void CollectionBlockVisible(bool shown);
    void Wire(Card& card);
    std::string Signature() const;
    // A press of a button the tutorial may hold: through its scene button when it has one.
    bool PressThrough(const std::string& name, const std::function<void()>& action);

    engine::ui::Element* root_;
    qb::Session& session_;
    HeroPopups& popups_;
    engine::ui::Element* deckRow_ = nullptr;
    engine::ui::Element* gridContent_ = nullptr;
    std::vector<engine::Subscription> subs_;
    std::vector<engine::Subscription> gridSubs_, deckSubs_;
    std::string built_, deckBuilt_;
};

// The cards screen in the meta shell: the controller above on the screen's page, the hero popups
// on the shell's popup layer over the page of the screen they were opened from, and the red dot
// of the cards tab while a hero is new or a card can be upgraded.
class CardsScreen : public MetaScreen {
public:
    using MetaScreen::MetaScreen;
    ~CardsScreen() override;
    void Build(engine::ui::Element& page) override;
    void Refresh(float dt) override;
    void OnHidden() override;

    UICardsScreenController* controller() { return controller_.get(); }
    HeroPopups* popups() { return popups_.get(); }

private:
    void Create();
    engine::ui::Element* page_ = nullptr;
    std::unique_ptr<HeroPopups> popups_;
    std::unique_ptr<UICardsScreenController> controller_;
};

}  // namespace frontend
