// The meta screens, one entry each, left to right as the swipes move between them: the screen's
// id and name, its tab and the buttons on it whose dots the tab gathers, whether reaching it
// moves the tutorial on, and how the autoplay's look around the screens visits it. The front end
// builds each screen's view by its id (frontend/meta/ui_meta_controller.cpp); a tutorial step
// names its screen by `name`, checked when the tutorial data is read.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace qb {

enum class CurrentScreen { Shop = 0, Cards = 1, Fight = 2, Village = 3, Leaderboard = 4 };

// The buttons of the meta screens that can carry a dot: the tabs, and the buttons on the
// screens behind them.
enum class MetaButton {
    ShopTab,
    CardsTab,
    FightTab,
    VillageTab,
    LeaderboardTab,
    TrophyRoad,
    SeasonRoad,
    DailyLogin,
    DailyTasks,
    FreeOffer,
    UpgradableCards,
};

// A button and the name logs and tests give it.
struct NamedButton {
    MetaButton button;
    std::string_view name;
};

// One move of the autoplay's look around: the tab of the screen, or a swipe.
enum class TourMove { none, tab, swipeLeft, swipeRight };

struct MetaScreenInfo {
    CurrentScreen id;
    std::string_view name;  // "Shop": events, elements, the tutorial's steps
    std::string_view word;  // "shop": the screens group's clip names
    NamedButton tab;        // its tab, whose dot shows while any button on the screen has one
    std::span<const NamedButton> buttons;
    bool guided;  // reaching it tells the tutorial, which may wait for it
    // The autoplay's way there from the fight screen and back; none: it does not go.
    TourMove tourThere, tourBack;
};

inline constexpr NamedButton kCardsButtons[] = {{MetaButton::UpgradableCards, "upgradableCards"}};
// The daily deals open from the fight screen too.
inline constexpr NamedButton kFightButtons[] = {{MetaButton::TrophyRoad, "trophyRoad"},
                                                {MetaButton::SeasonRoad, "seasonRoad"},
                                                {MetaButton::DailyLogin, "dailyLogin"},
                                                {MetaButton::DailyTasks, "dailyTasks"},
                                                {MetaButton::FreeOffer, "freeOffer"}};

inline constexpr MetaScreenInfo kMetaScreens[] = {
    {CurrentScreen::Shop,
     "Shop",
     "shop",
     {MetaButton::ShopTab, "shopTab"},
     {},
     false,
     TourMove::none,
     TourMove::none},
    {CurrentScreen::Cards,
     "Cards",
     "cards",
     {MetaButton::CardsTab, "cardsTab"},
     kCardsButtons,
     true,
     TourMove::swipeRight,
     TourMove::tab},
    {CurrentScreen::Fight,
     "Fight",
     "fight",
     {MetaButton::FightTab, "fightTab"},
     kFightButtons,
     true,
     TourMove::none,
     TourMove::none},
    {CurrentScreen::Village,
     "Village",
     "village",
     {MetaButton::VillageTab, "villageTab"},
     {},
     true,
     TourMove::swipeLeft,
     TourMove::swipeRight},
    {CurrentScreen::Leaderboard,
     "Leaderboard",
     "leaderboard",
     {MetaButton::LeaderboardTab, "leaderboardTab"},
     {},
     false,
     TourMove::none,
     TourMove::none},
};
inline constexpr int kMetaScreenCount = int(std::size(kMetaScreens));
// Every tab and every button on a screen.
inline constexpr int kMetaButtonCount = [] {
    int n = 0;
    for (const auto& screen : kMetaScreens) n += 1 + int(screen.buttons.size());
    return n;
}();

// The screen's entry (entries are in id order).
constexpr const MetaScreenInfo& ScreenInfo(CurrentScreen s) {
    return kMetaScreens[int(s)];
}

// The screens' names, for a reader of data that names a screen.
inline constexpr auto kMetaScreenNames = [] {
    std::array<std::string_view, std::size(kMetaScreens)> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = kMetaScreens[i].name;
    return names;
}();

static_assert(
    [] {
        for (int i = 0; i < kMetaScreenCount; ++i)
            if (int(kMetaScreens[i].id) != i) return false;
        return true;
    }(),
    "the meta screens are listed in the order of their ids");

// Every button is a tab or sits on one screen, once.
static_assert(
    [] {
        int seen[kMetaButtonCount] = {};
        for (const auto& screen : kMetaScreens) {
            if (int(screen.tab.button) >= kMetaButtonCount) return false;
            ++seen[int(screen.tab.button)];
            for (const auto& b : screen.buttons) {
                if (int(b.button) >= kMetaButtonCount) return false;
                ++seen[int(b.button)];
            }
        }
        for (int n : seen)
            if (n != 1) return false;
        return true;
    }(),
    "each meta button belongs to one screen");

}  // namespace qb
