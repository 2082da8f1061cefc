// The shell's popups driven by taps: the message popup's link buttons and the one-time gift of
// the social page, the flying coins, the floating notice, the card reward that waits before a
// tap closes it, and the rate prompt opening the store page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frontend/meta/chest_popup.h"
#include "frontend/meta/ui_meta_controller.h"
#include "frontend_fixture.h"
#include "meta/core/session.h"
#include "meta/ui/popup_system.h"
#include "meta/ui/to_web_site.h"

namespace {

using qb::CurrentScreen;
using qb::PopupButton;

// Raises the shell's popups and notices, mostly from the session side, and taps them, then checks
// what is on screen, which links were opened and what was paid. A request made through the session
// appears after a frame has run, so the tests step one before they look. Links go to a recorder in
// place of a browser, and the options given to the shell supply the addresses and the gift. A
// second, smaller fixture follows the hint text of a chest offer from its first reward to its
// close, and a last test checks how a card reward is worded.
class MetaPopups : public qb::fronttest::ShellFixture {
protected:
    // The shell is given this object's address, so it has to outlive the shell.
    qb::MetaUiOptions options;
    std::vector<std::string> opened;

    void SetUp() override {
        options.links = {"https://social.example.org/q", "https://maker.example.org/chests",
                         "https://store.example.org/q"};
        // The gift for the social button: 50 of the hard currency.
        options.buttonsList = {
            {"facebook", qb::ResourceType::currency, int(qb::CurrencyType::currency_hard), 50}};
        // Set below the gift of 50, so that the limit on flying coins takes effect in the gift
        // test.
        options.maxFlyingResCount = 20;
        options.pauseBeforeNewItem = 1;
        // Records the address and reports success, so no browser starts during the tests.
        session->openLink = [this](const std::string& a) {
            opened.push_back(a);
            return true;
        };
        session->tutorial.isTutorialFinished = true;
        OpenShell(&options);
    }
    // This class's members are destroyed before those of the base. Dropping the shell and then the
    // session here keeps both from outliving the options and the list that the link recorder
    // writes to.
    void TearDown() override {
        shell.reset();
        session.reset();
    }
    frontend::MessagePopupView& popup() { return shell->messagePopup(); }
    // Codes are gathered in rising order, so comparing with a list of one code proves that this
    // button shows and that no other does.
    std::vector<int> ShownButtons() {
        std::vector<int> codes;
        for (int code = 1; code <= qb::kPopupButtonCodes; ++code)
            if (popup().Button(PopupButton(code))->ActiveInHierarchy()) codes.push_back(code);
        return codes;
    }
};

TEST_F(MetaPopups, EachCodeShowsItsOneButtonAndTheTextInLines) {
    for (int code = 1; code <= qb::kPopupButtonCodes; ++code) {
        // The blank line in the middle is kept as an empty line of its own, which puts the last
        // part in the third slot and not the second.
        session->popups.PopUp("First line\n\nand a second", "Title " + std::to_string(code),
                              PopupButton(code));
        Frames(1);
        ASSERT_TRUE(popup().window->ActiveInHierarchy());
        EXPECT_EQ(popup().title->text, "Title " + std::to_string(code));
        EXPECT_EQ(popup().lines[0]->text, "First line");
        EXPECT_EQ(popup().lines[1]->text, "");
        EXPECT_EQ(popup().lines[2]->text, "and a second");
        EXPECT_EQ(ShownButtons(), std::vector<int>{code});
        // Closed before the next code is raised, so the window seen in the following round belongs
        // to that round's request.
        Tap(popup().close);
        EXPECT_FALSE(popup().window->ActiveInHierarchy());
    }
    session->popups.PopUp("Plain", "No button");
    Frames(1);
    EXPECT_TRUE(ShownButtons().empty());
}

TEST_F(MetaPopups, CodeSixOpensTheChestInformationPage) {
    qb::InfoShopBoxes(session->popups);
    Frames(1);
    EXPECT_EQ(popup().title->text, "Chest Info");
    EXPECT_EQ(popup().webSite.link, options.Link(qb::Site::vwk_home));
    Tap(popup().Button(PopupButton::WebSite));
    // Comparing the whole list also shows that the tap opened the page just once.
    EXPECT_EQ(opened, std::vector<std::string>{"https://maker.example.org/chests"});
}

TEST_F(MetaPopups, TheSocialGiftShowsOnlyWhileUnclaimedAndPaysOnce) {
    // Read beforehand because the check is on the 50 added, whatever the profile starts with.
    const float gems = session->resources.Get(qb::CurrencyType::currency_hard);
    qb::FacebookPopup(session->popups);
    Frames(1);
    EXPECT_EQ(popup().title->text, "Have a feedback?");
    EXPECT_TRUE(popup().gift->ActiveInHierarchy());
    // One tap does three things: it opens the page, pays the gift, and records the claim that
    // hides the gift from then on.
    Tap(popup().Button(PopupButton::Subscribe));
    EXPECT_EQ(opened, std::vector<std::string>{"https://social.example.org/q"});
    EXPECT_FLOAT_EQ(session->resources.Get(qb::CurrencyType::currency_hard), gems + 50);
    EXPECT_FALSE(popup().gift->ActiveInHierarchy());
    const auto& claimed = session->resources.claimedButtonsRewards;
    EXPECT_NE(std::find(claimed.begin(), claimed.end(), qb::ButtonWithRewardType::facebook), claimed.end());

    // Fifty coins asked for, at most twenty fly, with the bar's copy on top until the last is home.
    EXPECT_LE(shell->flyingCoins().Flying(), 20u);
    EXPECT_GT(shell->flyingCoins().Flying(), 0u);
    ASSERT_NE(shell->flyingCoins().barCopy, nullptr);
    // Enough frames for the last coin to land. Twenty arrive although 50 were paid, so the balance
    // does not depend on how many coins fly.
    Frames(150);
    EXPECT_EQ(shell->flyingCoins().arrived, 20);
    EXPECT_EQ(shell->flyingCoins().Flying(), 0u);
    EXPECT_EQ(shell->flyingCoins().barCopy, nullptr);

    // Again: the page opens, nothing more is paid and no gift shows.
    Tap(popup().close);
    qb::FacebookPopup(session->popups);
    Frames(1);
    EXPECT_FALSE(popup().gift->ActiveInHierarchy());
    Tap(popup().Button(PopupButton::Subscribe));
    EXPECT_FLOAT_EQ(session->resources.Get(qb::CurrencyType::currency_hard), gems + 50);
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(MetaPopups, ShopButtonsCloseThePopupAndShowTheShop) {
    for (PopupButton code :
         {PopupButton::GemsShop, PopupButton::GoldShop, PopupButton::SilverShop, PopupButton::ChestShop}) {
        // Back to the fight screen in each round; otherwise the shop left open by the previous
        // button would satisfy the check at the end.
        shell->mainButtons().SwitchOnFight();
        session->popups.PopUp("You're out", "Not enough", code);
        Frames(1);
        Tap(popup().Button(code));
        EXPECT_FALSE(popup().window->ActiveInHierarchy());
        EXPECT_EQ(shell->currentScreen(), CurrentScreen::Shop);
    }
}

TEST_F(MetaPopups, TheProgressNoticesStayBannersNotPopups) {
    // The title decides the route: a message under this one goes to the banner and leaves the
    // popup window closed.
    session->popups.PopUp("Kept the cloud's", qb::MetaGameManager::kProgressTitle, PopupButton::None);
    Frames(1);
    EXPECT_FALSE(popup().window->ActiveInHierarchy());
    EXPECT_TRUE(shell->progressNotice->ActiveInHierarchy());
}

TEST_F(MetaPopups, ANoticeRisesWithItsTextAndGoes) {
    // The pair is the point where the notice appears; its x of 200 is checked below.
    session->popups.RaiseNotificaton(qb::NotificationsType::GetPreviousRewardFirst,
                                     std::make_pair(200.0f, 500.0f));
    Frames(1);
    auto& n = shell->notification();
    ASSERT_TRUE(n.notice->ActiveInHierarchy());
    EXPECT_EQ(n.text->text, "Get The Previous");
    EXPECT_EQ(n.text2->text, "Reward");
    // Taken after the first frame as the starting height. Since y grows downwards, rising means a
    // smaller value later.
    const float y0 = n.notice->rect().Center().y;
    EXPECT_NEAR(n.notice->rect().Center().x, 200, 1);
    Frames(40);
    EXPECT_LT(n.notice->rect().Center().y, y0);
    Frames(80);
    EXPECT_FALSE(n.notice->ActiveInHierarchy());
    // Raised a second time without a position, on the same notice, which must replace the earlier
    // text.
    session->popups.RaiseNotificaton(qb::NotificationsType::NotEnoughCoreSoft);
    Frames(1);
    EXPECT_EQ(n.text->text, "Not Enough Gold");
}

TEST_F(MetaPopups, ACardRewardClosesOnlyAfterItsPause) {
    shell->InstantiateCardPopup(qb::HeroCard(qb::Heroes::Pyroman, 3));
    Frames(1);
    auto& card = shell->cardPopup();
    ASSERT_TRUE(card.window->ActiveInHierarchy());
    EXPECT_EQ(card.hero->text, "Pyroman");
    EXPECT_EQ(card.amount->text, "x3");
    // Tapped one frame after opening, so a tap still meant for whatever was there before does not
    // dismiss the reward unseen.
    Tap(card.window);
    EXPECT_TRUE(card.window->ActiveInHierarchy()) << "too early";
    // Sixty-one frames outlast the pause, and the same tap that was ignored above now closes the
    // window.
    Frames(61);
    Tap(card.window);
    EXPECT_FALSE(card.window->ActiveInHierarchy());
}

TEST_F(MetaPopups, TheRatePromptOpensTheStoreOrWaits) {
    // The shell shows the prompt when this counter moves on, so raising it again further down
    // brings back a prompt that was put off.
    ++session->meta.rateUsPromptShown;
    Frames(1);
    auto& rate = shell->rateUs();
    ASSERT_TRUE(rate.window->ActiveInHierarchy());
    Tap(rate.laterButton);
    EXPECT_FALSE(rate.window->ActiveInHierarchy());
    // Putting it off neither marks the app as rated nor opens a page, which leaves room for the
    // prompt to return.
    EXPECT_FALSE(session->meta.appRated);
    EXPECT_TRUE(opened.empty());

    ++session->meta.rateUsPromptShown;
    Frames(1);
    Tap(rate.rateButton);
    EXPECT_TRUE(session->meta.appRated);
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example.org/q"});
    EXPECT_FALSE(rate.window->ActiveInHierarchy());
}

}  // namespace

namespace {

class ChestHint : public qb::fronttest::ShellFixture {
protected:
    void SetUp() override {
        session->tutorial.isTutorialFinished = true;
        session->meta.loadFinished = true;
        OpenShell();
    }
    // Gives an empty string for an element that is missing or hidden, so a check against "" means
    // that no such text is on screen.
    std::string Text(const char* name) {
        auto* t = static_cast<engine::ui::Text*>(shell->canvas().root().FindChild(name));
        return t && t->ActiveInHierarchy() ? t->text : std::string();
    }
};

TEST_F(ChestHint, AfterTheLastRewardItOffersTheSummaryNotANextReward) {
    // Two rewards make three steps: the first reward with another to come, the last reward with
    // the summary next, and the summary itself, which the third tap closes.
    session->chestPopups.ShowOffer({std::make_shared<qb::Currency>(qb::CurrencyType::currency_soft_core, 10),
                                    std::make_shared<qb::Currency>(qb::CurrencyType::currency_hard, 2)});
    Frames(1);
    for (const char* hint : {"Tap for the next reward", "Tap to see all rewards", "Tap to close"}) {
        ASSERT_NE(session->chestPopups.current(), nullptr) << hint;
        EXPECT_EQ(Text("ChestHint"), hint);
        EXPECT_EQ(Text("ChestRemaining"), "") << "an offer counts nothing down";
        // Taps the session's popup queue directly and not the window, so the frame after it is
        // what brings the hint up to date.
        session->chestPopups.Tap();
        Frames(1);
    }
    EXPECT_EQ(session->chestPopups.current(), nullptr);
}

// The ending follows the amount: 1 gives "card", while 2 and 8 give "cards".
TEST(RewardText, OneCardIsACardAndMoreAreCards) {
    qb::LootboxesManager chests;
    struct Case {
        int amount;
        const char* text;
    };
    for (Case c : {Case{1, "1 x Ranger card"}, Case{2, "2 x Ranger cards"}, Case{8, "8 x Ranger cards"}})
        EXPECT_EQ(frontend::DescribeReward(qb::HeroCard(qb::Heroes::Ranger, c.amount), chests), c.text);
}

}  // namespace
