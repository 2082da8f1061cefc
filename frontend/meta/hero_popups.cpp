/*
 * Builds and tears down two windows on one shared layer: a hero's details with an upgrade button,
 * and the gains of an upgrade just made. A press on the button asks the session's collection for
 * the upgrade; the collection's OnUpgradeHero event then opens the second window and redraws the
 * first. The info popup leaves its rectangle in lastArea_, which the upgrade popup reuses. Update
 * has to run once a frame, since it moves the opening along and keeps the info figures current.
 * Opening and closing a window both end by reporting whether swipes are allowed.
 */
#include "frontend/meta/hero_popups.h"

#include <cmath>
#include <cstdio>

#include "engine/log.h"
#include "frontend/meta/cards_screen.h"
#include "frontend/meta/meta_pictures.h"
#include "frontend/meta/widgets.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;
using qb::HeroMainParameters;

namespace {

const ui::Color kPanel = ui::Color::Hex(0x2b3448);
const ui::Color kMuted = ui::Color::Hex(0xa8b3c7);
const ui::Color kGain = ui::Color::Hex(0x6ee07a);

// The four parameters the popups show, in their order.
constexpr HeroMainParameters kShown[4] = {HeroMainParameters::Health, HeroMainParameters::Damage,
                                          HeroMainParameters::AttackSpeed, HeroMainParameters::CritDamage};
// Matched to kShown by index, so the two arrays must change together; the loops and the header's
// arrays are fixed at four as well.
constexpr const char* kCaptions[4] = {"Health", "Damage", "Attack speed", "Crit damage"};

using widgets::AddButton;
using widgets::AddText;

// Whole numbers as they are, others with up to two decimals.
std::string Figure(float v) {
    // Anything within 0.005 of a whole number counts as whole, which absorbs float noise: 119.999
    // gives "120".
    if (std::fabs(v - std::round(v)) < 0.005f) return std::to_string(int(std::lround(v)));
    char buf[32];
    // 1.5 is printed as "1.50" and loses its last zero in the loop below, giving "1.5"; 1.25 keeps
    // both decimals.
    std::snprintf(buf, sizeof buf, "%.2f", double(v));
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
}

// The plus sign goes before whatever Figure returns, so an unchanged parameter reads "+0".
std::string Gain(float v) {
    return std::string("+").append(Figure(v));
}

// Four rows of a caption, a value and a gain, from `top` down.
void StatRows(ui::Element* panel, float top, std::array<ui::Text*, 4>& values,
              std::array<ui::Text*, 4>& gains, const std::string& prefix) {
    for (int i = 0; i < 4; ++i) {
        // Rows are 30 high and 34 apart: from a top of 300 they start at 300, 334, 368 and 402,
        // and the last ends at 432. A caller placing something below must leave that room.
        const float y = top + float(i) * 34;
        auto* caption = AddText(panel, prefix + "Caption" + std::to_string(i), 16, kMuted);
        caption->anchorMin = {0, 0};
        caption->anchorMax = {0.5f, 0};
        caption->offsetMin = {28, y};
        caption->offsetMax = {0, y + 30};
        caption->align = ui::TextAlign::Left;
        caption->text = kCaptions[i];
        // The caption has the left half of the panel, the value the next quarter and the gain the
        // last one. The value is right-aligned and the gain left-aligned, so the two meet at the
        // 75% line with a gap of 10.
        values[size_t(i)] =
            AddText(panel, prefix + "Value" + std::to_string(i), 18, ui::Color::Hex(0xffffff), true);
        values[size_t(i)]->anchorMin = {0.5f, 0};
        values[size_t(i)]->anchorMax = {0.75f, 0};
        values[size_t(i)]->offsetMin = {0, y};
        values[size_t(i)]->offsetMax = {0, y + 30};
        values[size_t(i)]->align = ui::TextAlign::Right;
        gains[size_t(i)] = AddText(panel, prefix + "Gain" + std::to_string(i), 16, kGain, true);
        gains[size_t(i)]->anchorMin = {0.75f, 0};
        gains[size_t(i)]->anchorMax = {1, 0};
        gains[size_t(i)]->offsetMin = {10, y};
        gains[size_t(i)]->offsetMax = {-20, y + 30};
        gains[size_t(i)]->align = ui::TextAlign::Left;
    }
}

// Starts from the enum's own name and lets the configured names replace it. The loop doesn't stop
// at a match, so with two entries for one faction the later non-empty one wins.
std::string FactionName(const qb::Session& s, qb::Faction faction) {
    std::string name(qb::EnumName(faction));
    for (const auto& f : s.meta.metaGameOptions.factionNames)
        if (f.faction == faction && !f.factionName.empty()) name = f.factionName;
    return name;
}

}  // namespace

// The callback captures this, so its subscription is kept in upgraded_ and lives as long as the
// object. The entry is expected to carry its new level already, because the upgrade popup compares
// it with the level below.
HeroPopups::HeroPopups(ui::Element* layer, qb::Session& session) : layer_(layer), session_(session) {
    // Every upgrade, wherever it came from, shows its gains.
    upgraded_ = session_.collection.OnUpgradeHero.Subscribe([this](const qb::HeroesCollectionData& entry) {
        OpenHeroUpgradePopup(entry.hero);
        RedrawInfo();
    });
}

HeroPopups::~HeroPopups() = default;

// A tab that was given no area falls back to the whole layer, so the result can always be used for
// placing.
ui::Rect HeroPopups::AreaOf(Tab tab) const {
    const ui::Element* area = areas_[size_t(tab)];
    return area ? area->rect() : layer_->rect();
}

// Turns an area's rectangle into offsets from the layer's own corner, with both anchors on that
// corner so the size is fixed. With the layer at x 100 and an area at x 340 that is 480 wide, the
// offsets run from 240 to 720. The popup doesn't follow if the area moves later.
void HeroPopups::PlaceOver(ui::Element* popup, const ui::Rect& area) {
    const ui::Rect base = layer_->rect();
    popup->anchorMin = popup->anchorMax = {0, 0};
    popup->offsetMin = {area.x - base.x, area.y - base.y};
    popup->offsetMax = {area.x - base.x + area.w, area.y - base.y + area.h};
}

// Reports the state of both popups together: closing the upgrade popup while the info popup is
// still open reports false again. It must be called after info and upgrade have been changed,
// since IsOpen reads them.
void HeroPopups::SwipeState() {
    if (onSwipeAllowed) onSwipeAllowed(!IsOpen());
}

void HeroPopups::OpenHeroInfoPopup(qb::Heroes hero, Tab tab) {
    // A hero the collection doesn't know leaves everything as it was, including an info popup
    // already open.
    if (!session_.collection.Find(hero)) return;
    CloseInfo();
    // The rectangle read next comes from the last layout, so the layout is brought up to date
    // first. The result is copied into lastArea_, which therefore outlasts this popup.
    if (auto* c = layer_->canvas()) c->Layout();
    lastArea_ = AreaOf(tab);
    haveLastArea_ = true;
    infoTab = tab;
    infoHero = hero;
    info = layer_->Add<ui::Element>("HeroInfoPopup");
    PlaceOver(info, lastArea_);
    info->color = ui::Color::Hex(0x000000, 0.55f);
    info->raycastTarget = true;  // the screen below takes no taps while it is open
    auto* panel = info->Add<ui::Element>("HeroInfoPanel");
    panel->Place(0.5f, 0.5f, 480, 620);
    panel->color = kPanel;
    panel->cornerRadius = 18;
    panel->raycastTarget = true;

    infoClose = AddButton(panel, "HeroInfoClose", "X", ui::Color::Hex(0x4a5570), 22);
    // Anchored to the top right corner, 46 by 46; the corner radius of 23 makes it a circle.
    infoClose->anchorMin = infoClose->anchorMax = {1, 0};
    infoClose->offsetMin = {-56, 10};
    infoClose->offsetMax = {-10, 56};
    infoClose->cornerRadius = 23;
    closeClick_ = infoClose->onClick.Subscribe([this] { CloseInfo(); });

    infoName = AddText(panel, "HeroInfoName", 28, ui::Color::Hex(0xffffff), true);
    infoName->Place(0.5f, 0, 360, 40, 0, 34);
    infoLevel = AddText(panel, "HeroInfoLevel", 18, ui::Color::Hex(0xffd166), true);
    infoLevel->Place(0.5f, 0, 360, 28, 0, 70);

    infoCard_ = MakeCard(panel, "HeroInfoCard", WhereIsCard::InfoPopup, hero, true, false);
    // The card takes x 28 to 168, and the faction and description start at 186, to its right.
    infoCard_->button->anchorMin = infoCard_->button->anchorMax = {0, 0};
    infoCard_->button->offsetMin = {28, 96};
    infoCard_->button->offsetMax = {28 + 140, 96 + 182};
    infoCard_->button->raycastTarget = false;
    infoFaction = AddText(panel, "HeroInfoFaction", 18, ui::Color::Hex(0xffffff), true);
    infoFaction->anchorMin = {0, 0};
    infoFaction->anchorMax = {1, 0};
    infoFaction->offsetMin = {186, 104};
    infoFaction->offsetMax = {-20, 134};
    infoFaction->align = ui::TextAlign::Left;
    infoDescription = AddText(panel, "HeroInfoDescription", 14, kMuted);
    infoDescription->anchorMin = {0, 0};
    infoDescription->anchorMax = {1, 0};
    infoDescription->offsetMin = {186, 140};
    infoDescription->offsetMax = {-20, 270};
    infoDescription->align = ui::TextAlign::Left;
    StatRows(panel, 300, infoValues, infoGains, "HeroInfo");

    auto* coin = panel->Add<ui::Image>("HeroInfoPriceIcon");
    coin->raycastTarget = false;
    coin->sprite = CurrencySprite(qb::CurrencyType::currency_soft_core);
    coin->Place(0.5f, 1, 32, 32, -60, -132);
    infoPrice = AddText(panel, "HeroInfoPrice", 22, ui::Color::Hex(0xf4c542), true);
    infoPrice->Place(0.5f, 1, 120, 32, 20, -132);
    upgradeButton = panel->Add<ui::Button>("HeroUpgradeButton");
    upgradeButton->Place(0.5f, 1, 260, 64, 0, -62);
    upgradeButton->cornerRadius = 16;
    auto* label = AddText(upgradeButton, "Label", 24, ui::Color::Hex(0xffffff), true);
    label->Stretch();
    label->text = "UPGRADE";
    // The press just asks. If the collection makes the upgrade, the handler from the constructor
    // opens the upgrade popup and redraws this one, so nothing is updated here.
    upgradeClick_ = upgradeButton->onClick.Subscribe([this] {
        if (infoHero) session_.collection.RequestUpgrade(*infoHero);
    });
    // Up to here the texts have no contents; this fills them, and needs info, infoHero and all the
    // parts above to be set.
    RedrawInfo();
    SwipeState();
}

// Reads everything from the collection again, so it can run at any time: on opening, after an
// upgrade and in each Update. That keeps the price and the button's look right when the collection
// changes while the popup is open. With no popup open it does nothing.
void HeroPopups::RedrawInfo() {
    if (!info || !infoHero) return;
    const auto& collection = session_.collection;
    const auto* entry = collection.Find(*infoHero);
    if (!entry) return;
    const qb::Heroes hero = *infoHero;
    const qb::Faction faction = HeroFaction(hero);
    infoName->text = HeroDisplayName(hero);
    infoName->textColor = ToUiColor(FactionColour(faction));
    infoLevel->text = "Level " + std::to_string(entry->level);
    infoFaction->text = FactionName(session_, faction);
    infoFaction->textColor = ToUiColor(FactionColour(faction));
    infoDescription->text = HeroDescription(hero);
    UpdateUIElements(*infoCard_, *entry, collection.GetNextUpgradeCost(hero).cardsRequired);
    const bool top = entry->level >= qb::HeroCollectionManager::kMaxLevel;
    for (int i = 0; i < 4; ++i) {
        const float now = collection.GetCurrentHeroParameterValueOnLevel(hero, kShown[i], entry->level);
        infoValues[size_t(i)]->text = Figure(now);
        // The next level's gain next to health and damage only.
        const bool gainShown = i < 2 && !top;
        // The level above is asked for only when there is one. Health of 100 now and 112 on the
        // next level reads "+12"; at the top level the text is empty.
        infoGains[size_t(i)]->text =
            gainShown
                ? Gain(collection.GetCurrentHeroParameterValueOnLevel(hero, kShown[i], entry->level + 1) -
                       now)
                : std::string();
    }
    const int price = collection.GetNextUpgradeCost(hero).softRequired;
    // A cost of 0 stands for no further upgrade and is shown as a word.
    infoPrice->text = price == 0 ? std::string("Max") : std::to_string(price);
    // Only the level cap disables the button. An upgrade that isn't available just greys it, and a
    // press still goes to the collection.
    upgradeButton->interactable = !top;
    const bool available = collection.RequestUpgradeAvaliability(hero);
    upgradeLook = available ? "HeroPopUpUpgradeAvaliable" : "HeroPopUpUpgradeUnavaliable";
    upgradeButton->color = available ? ui::Color::Hex(0x3fae5a) : ui::Color::Hex(0x6b7386);
}

// Does nothing when no info popup is open, so opening can call it first. Clearing info and
// infoHero makes RedrawInfo return early, which keeps it from writing to destroyed elements.
void HeroPopups::CloseInfo() {
    if (!info) return;
    closeClick_ = {};
    upgradeClick_ = {};
    info->Destroy();
    info = nullptr;
    infoHero.reset();
    infoCard_ = nullptr;
    upgradeButton = nullptr;
    infoClose = nullptr;
    SwipeState();
}

void HeroPopups::OpenHeroUpgradePopup(qb::Heroes hero) {
    const auto* entry = session_.collection.Find(hero);
    if (!entry) return;
    engine::log::Info("HERO UPGRADE POPUP");
    CloseUpgrade();
    if (auto* c = layer_->canvas()) c->Layout();
    upgradeHero = hero;
    // The popup itself is a button over the whole area, so a tap anywhere on it counts.
    upgrade = layer_->Add<ui::Button>("HeroUpgradePopup");
    // An upgrade made before any info popup was opened has no last area and covers the whole
    // layer.
    PlaceOver(upgrade, haveLastArea_ ? lastArea_ : layer_->rect());
    upgrade->color = ui::Color::Hex(0x000000, 0.7f);
    auto* panel = upgrade->Add<ui::Element>("HeroUpgradePanel");
    panel->Place(0.5f, 0.5f, 440, 520);
    panel->color = kPanel;
    panel->cornerRadius = 18;
    auto* title = AddText(panel, "HeroUpgradeTitle", 20, ui::Color::Hex(0x6ee07a), true);
    title->Place(0.5f, 0, 380, 30, 0, 30);
    title->text = "LEVEL UP!";
    upgradeName = AddText(panel, "HeroUpgradeName", 28, ToUiColor(FactionColour(HeroFaction(hero))), true);
    upgradeName->Place(0.5f, 0, 380, 40, 0, 66);
    upgradeName->text = HeroDisplayName(hero) + "  \xc2\xb7  Level " + std::to_string(entry->level);
    upgradeCard_ = MakeCard(panel, "HeroUpgradeCard", WhereIsCard::InfoPopup, hero, true, false);
    upgradeCard_->button->Place(0.5f, 0, 130, 170, 0, 180);
    upgradeCard_->button->raycastTarget = false;
    const auto& collection = session_.collection;
    UpdateUIElements(*upgradeCard_, *entry, collection.GetNextUpgradeCost(hero).cardsRequired);
    StatRows(panel, 286, upgradeValues, upgradeGains, "HeroUpgrade");
    for (int i = 0; i < 4; ++i) {
        const float now = collection.GetCurrentHeroParameterValueOnLevel(hero, kShown[i], entry->level);
        // The gain shown is the one just made, from the level below to the present one, for all
        // four parameters. The info popup looks one level ahead instead.
        const float before =
            collection.GetCurrentHeroParameterValueOnLevel(hero, kShown[i], entry->level - 1);
        upgradeValues[size_t(i)]->text = Figure(now);
        upgradeGains[size_t(i)]->text = Gain(now - before);
    }
    auto* hint = AddText(panel, "HeroUpgradeHint", 14, kMuted);
    hint->Place(0.5f, 1, 380, 24, 0, -24);
    hint->text = "Tap to continue";
    // Both are set afresh for each popup, so a second upgrade made while one is showing starts its
    // opening again.
    upgradeStepCounter = kUpgradeTaps;
    upgradeAppearing = kAppearSeconds;
    upgradeTap_ = upgrade->onClick.Subscribe([this] { TapUpgrade(); });
    SwipeState();
}

// A tap 0.2 s into the opening takes the counter from 2 to 1 and ends the opening; the next one
// closes the popup. If the opening has already run out, the first tap closes it at once.
void HeroPopups::TapUpgrade() {
    --upgradeStepCounter;
    if (upgradeAppearing > 0 && upgradeStepCounter > 0) {
        // The first tap during the opening shows it finished ("UpgradePopupAppearing" at its end).
        upgradeAppearing = 0;
        return;
    }
    CloseUpgrade();
}

// An info popup underneath stays open, and SwipeState then keeps swipes off.
void HeroPopups::CloseUpgrade() {
    if (!upgrade) return;
    upgradeTap_ = {};
    upgrade->Destroy();
    upgrade = nullptr;
    upgradeHero.reset();
    upgradeCard_ = nullptr;
    SwipeState();
}

void HeroPopups::Update(float dt) {
    // Stops at 0, so a long frame can't push the alpha below past its final 0.7. With 0.25 s left
    // the alpha is 0.35.
    if (upgradeAppearing > 0) upgradeAppearing = std::max(0.0f, upgradeAppearing - dt);
    if (upgrade) {
        // The opening: the panel fades in.
        upgrade->color.a = 0.7f * (1 - upgradeAppearing / kAppearSeconds);
    }
    RedrawInfo();
}

}  // namespace frontend
