#include "frontend/tutorial_view.h"

#include <algorithm>
#include <sstream>

#include "battle/board/ui_hero.h"
#include "battle/board/ui_hero_spawner.h"
#include "battle/board/ui_slot.h"
#include "frontend/battle_story.h"
#include "frontend/icons.h"
#include "frontend/ui_painter.h"
#include "tutorial/battle_tutorial.h"
#include "tutorial/tutorial_manager.h"

namespace frontend {

namespace ui = engine::ui;

namespace {

constexpr int kMaxLines = 5;
constexpr float kGuideHeight = 150;
// The guide's upper place, below the top bar; the room kept free under a lit element for its label.
constexpr float kUpperGuideTop = 70, kLabelRoom = 32;
constexpr float kPortrait = 64;
const ui::Color kDim = ui::Color::Hex(0x05070d, 0.62f);
const ui::Color kGuide = ui::Color::Hex(0xfff6df);
const ui::Color kGuideText = ui::Color::Hex(0x2a2016);
const ui::Color kHint = ui::Color::Hex(0xffd34d, 0.95f);

ui::Text* AddText(ui::Element* parent, const std::string& name, float size, ui::Color colour, bool bold) {
    auto* t = parent->Add<ui::Text>(name);
    t->fontSize = size;
    t->textColor = colour;
    t->bold = bold;
    t->raycastTarget = false;
    return t;
}

// Splits a text into lines of at most `perLine` characters at spaces.
std::vector<std::string> Wrap(const std::string& text, size_t perLine) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > perLine) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

TutorialView::TutorialView(ui::Canvas& canvas, qb::TutorialManager& tutorial, qb::StepScene scene)
    : canvas_(canvas), tutorial_(tutorial), scene_(scene) {
    layer = canvas.root().Add("Tutorial");
    layer->Stretch();

    // The catcher of presses outside the openings; a press it takes reaches nothing.
    mask = layer->Add("TutorialMask");
    mask->Stretch();
    mask->raycastTarget = true;
    mask->hitTest = [this](ui::Vec2 p) {
        for (const Box& b : openings_)
            if (b.Contains(p)) return false;
        return true;
    };
    static const char* kParts[] = {"TutorialMaskTop", "TutorialMaskBottom", "TutorialMaskLeft",
                                   "TutorialMaskRight"};
    for (int i = 0; i < 4; ++i) {
        maskPart_[i] = layer->Add(kParts[i]);
        maskPart_[i]->color = kDim;
    }
    cutout = layer->Add("TutorialCutout");
    cutout->color = ui::Color::Hex(0xffffff, 0.08f);
    cutout->cornerRadius = 10;

    character = layer->Add<ui::Button>("TutorialCharacter");
    character->color = kGuide;
    character->cornerRadius = 18;
    // The guide's face: the "guide" picture of the set on a round plate (a plain plate without
    // the set).
    auto* portrait = character->Add<PaintedElement>("TutorialPortrait");
    portrait->raycastTarget = false;
    portrait->Place(0, 0, kPortrait, kPortrait, 14 + kPortrait / 2, 14 + kPortrait / 2);
    portrait->paint = [](Painter& p, const ui::Rect& r, float alpha) {
        const auto a = [alpha](int v) { return uint8_t(std::clamp(float(v) * alpha, 0.0f, 255.0f)); };
        const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, radius = std::min(r.w, r.h) / 2;
        p.Circle(cx, cy, radius, {120, 78, 36, a(255)}, 28);
        p.Circle(cx, cy, radius - 3, {208, 138, 60, a(255)}, 28);
        const auto& ui = Presentation().pictures.ui;
        if (auto it = ui.find("guide"); it != ui.end())
            if (SDL_Texture* t =
                    p.icons().Get(it->second, {255, 246, 226, 255}, std::max(8, int(radius * 0.8f) * 2)))
                p.Image(t, cx, cy, a(255));
    };
    text = character->Add("TutorialText");
    text->anchorMin = {0, 0};
    text->anchorMax = {1, 1};
    text->offsetMin = {kPortrait + 26, 12};
    text->offsetMax = {-14, -30};
    for (int i = 0; i < kMaxLines; ++i) {
        auto* line = AddText(text, "Line" + std::to_string(i), 17, kGuideText, false);
        line->align = ui::TextAlign::Left;
        line->anchorMin = {0, 0};
        line->anchorMax = {1, 0};
        line->offsetMin = {0, float(i) * 21};
        line->offsetMax = {0, float(i) * 21 + 21};
        lines_.push_back(line);
    }
    tapToContinue = AddText(character, "TapToContinue", 14, ui::Color::Hex(0x8a6d3b), true);
    tapToContinue->text = "Tap to continue";
    tapToContinue->align = ui::TextAlign::Right;
    tapToContinue->anchorMin = {0, 1};
    tapToContinue->anchorMax = {1, 1};
    tapToContinue->offsetMin = {0, -28};
    tapToContinue->offsetMax = {-16, -6};
    characterTap_ = character->onClick.Subscribe([this] { tutorial_.ClickToContinue(); });

    finger = layer->Add("TutorialFinger");
    finger->color = ui::Color::Hex(0xffffff, 0.85f);
    finger->cornerRadius = 20;

    buyHint = layer->Add<ui::Button>("BuyHint");
    buyHint->color = kHint;
    buyHint->cornerRadius = 12;
    AddText(buyHint, "Label", 15, kGuideText, true)->text = "Buy a hero!";
    static_cast<ui::Text*>(buyHint->FindChild("Label"))->Stretch();
    buyHintTap_ = buyHint->onClick.Subscribe([this] {
        if (battle_) battle_->hints.NullTimeAfterBuy();
    });
    releaseHint = layer->Add<ui::Button>("ReleaseHint");
    releaseHint->color = kHint;
    releaseHint->cornerRadius = 12;
    AddText(releaseHint, "Label", 15, kGuideText, true)->text = "Drag a hero onto the field!";
    static_cast<ui::Text*>(releaseHint->FindChild("Label"))->Stretch();
    releaseHintTap_ = releaseHint->onClick.Subscribe([this] {
        if (battle_) battle_->hints.NullTimeAfterDrop();
    });
    hintFinger = layer->Add("HintFinger");
    hintFinger->color = ui::Color::Hex(0xffffff, 0.8f);
    hintFinger->cornerRadius = 18;

    Sync();
}

void TutorialView::Place(ui::Element* e, float x, float y, float w, float h) const {
    e->Place(0, 0, std::max(0.0f, w), std::max(0.0f, h), x + w * 0.5f, y + h * 0.5f);
}

ui::Element* TutorialView::ScreenElement(const std::string& name) const {
    for (const auto& child : canvas_.root().children()) {
        if (child.get() == layer) continue;
        if (child->name == name) return child.get();
        if (ui::Element* e = child->FindChild(name)) return e;
    }
    return nullptr;
}

TutorialView::Box TutorialView::RectOf(const qb::SceneElement& e) const {
    return {e.x, e.y, e.w, e.h};
}

float TutorialView::LowerGuideTop() const {
    // In a battle, on the middle of the field, halfway between the castles: clear of both sides'
    // gates and towers, which the battle's guide talks about.
    if (battle_ && board_)
        if (auto middle = battle_->FieldMiddleScreenPoint()) return middle->y - kGuideHeight * 0.5f;
    // On the meta screens, just above the tab bar: below the screens' content (the village's
    // citadel and houses with their level labels).
    if (const ui::Element* tabs = ScreenElement("MainButtons"); tabs && tabs->rect().h > 0)
        return tabs->rect().y - kGuideHeight - 8;
    return canvas_.height() * 0.58f - kGuideHeight * 0.5f;
}

void TutorialView::SyncElements() {
    const qb::TutorialScene* scene = tutorial_.scene();
    if (!scene) return;
    // The scene's elements take the rectangles of the screen's elements of the same name; a
    // place the screen has no element for gets a marker of that name.
    std::vector<qb::SceneElement*> elements;
    for (const auto& c : scene->components)
        if (c.uiObject) elements.push_back(c.uiObject);
    if (battle_)
        for (auto& s : battle_->slotElements) elements.push_back(&s);
    size_t marker = 0;
    for (qb::SceneElement* e : elements) {
        if (ui::Element* ui = ScreenElement(e->name)) {
            const ui::Rect r = ui->rect();
            e->x = r.x;
            e->y = r.y;
            e->w = r.w;
            e->h = r.h;
            continue;
        }
        if (std::find_if(markers_.begin(), markers_.begin() + long(marker), [&](ui::Element* m) {
                return m->name == e->name;
            }) != markers_.begin() + long(marker))
            continue;
        if (marker == markers_.size()) {
            ui::Element* m = layer->Add(e->name);
            m->SetAsLastSibling();
            markers_.push_back(m);
        }
        markers_[marker]->name = e->name;
        markers_[marker]->SetActive(true);
        Place(markers_[marker], e->x, e->y, e->w, e->h);
        ++marker;
    }
    for (size_t i = marker; i < markers_.size(); ++i) markers_[i]->SetActive(false);

    // The locks: a button the tutorial switched off cannot be pressed on screen either.
    std::set<std::string> locked;
    for (qb::SceneButton* b : scene->buttons)
        if (!b->interactable) locked.insert(b->name);
    SyncLocks(locked);
}

void TutorialView::SyncLocks(const std::set<std::string>& locked) {
    // Unlocked (or the tutorial gone): the element is as its screen left it before the lock,
    // so a house button locked during the village's steps can be pressed again afterwards.
    for (auto it = locks_.begin(); it != locks_.end();) {
        if (locked.count(it->first)) {
            ++it;
            continue;
        }
        if (ui::Element* ui = ScreenElement(it->first)) ui->interactable = it->second;
        it = locks_.erase(it);
    }
    for (const auto& name : locked)
        if (ui::Element* ui = ScreenElement(name)) {
            locks_.try_emplace(name, ui->interactable);
            ui->interactable = false;
        }
}

void TutorialView::SyncMask() {
    const bool stepShown = tutorial_.activeStep() && (tutorial_.maskShown || tutorial_.tutorChar.shown);
    openings_.clear();
    const float W = canvas_.width(), H = canvas_.height();
    Box cut{0, 0, 0, 0};
    const bool cutShown = stepShown && tutorial_.maskShown && tutorial_.maskTarget;
    if (cutShown) {
        Box r = RectOf(*tutorial_.maskTarget);
        // A little larger than the element, so its edge stays visible.
        cut = {r.x - r.w * 0.05f, r.y - r.h * 0.05f, r.w * 1.1f, r.h * 1.1f};
        openings_.push_back(cut);
    }
    if (tutorial_.fingerState != qb::FingerState::none) {
        if (tutorial_.fingerFrom) openings_.push_back(RectOf(*tutorial_.fingerFrom));
        if (tutorial_.fingerTo) openings_.push_back(RectOf(*tutorial_.fingerTo));
    }
    mask->SetActive(stepShown);
    for (auto* p : maskPart_) p->SetActive(cutShown);
    cutout->SetActive(cutShown);
    if (cutShown) {
        Place(maskPart_[0], 0, 0, W, cut.y);
        Place(maskPart_[1], 0, cut.y + cut.h, W, H - cut.y - cut.h);
        Place(maskPart_[2], 0, cut.y, cut.x, cut.h);
        Place(maskPart_[3], cut.x + cut.w, cut.y, W - cut.x - cut.w, cut.h);
        Place(cutout, cut.x, cut.y, cut.w, cut.h);
    }

    finger->SetActive(tutorial_.fingerState != qb::FingerState::none);
    const engine::Vec3 f = tutorial_.fingerPosition;
    Place(finger, f.x - 20, f.y - 20, 40, 40);
}

void TutorialView::SyncCharacter() {
    const qb::TutorialCharacter& c = tutorial_.tutorChar;
    character->SetActive(c.shown);
    if (!c.shown) return;
    const float W = canvas_.width(), H = canvas_.height();
    const float w = std::min(W - 32, 520.0f);
    const bool left = c.pos == qb::Pos::LeftTop || c.pos == qb::Pos::LeftDown;
    const bool top = c.pos == qb::Pos::LeftTop || c.pos == qb::Pos::RightTop;
    const float x = left ? 16 : W - 16 - w;
    float y = top ? kUpperGuideTop : LowerGuideTop();
    // The guide never covers what its step lights up, nor the label under it (a house's or the
    // citadel's level): then it takes its other place.
    if (tutorial_.maskShown && tutorial_.maskTarget) {
        const Box cut = RectOf(*tutorial_.maskTarget);
        const auto covers = [&](float top) {
            return top < cut.y + cut.h + kLabelRoom && cut.y < top + kGuideHeight;
        };
        if (covers(y)) {
            const float other = top ? LowerGuideTop() : kUpperGuideTop;
            if (!covers(other)) y = other;
        }
    }
    y = std::clamp(y, 0.0f, std::max(0.0f, H - kGuideHeight));
    Place(character, x, y, w, kGuideHeight);
    const float textWidth = w - kPortrait - 40;
    const size_t perLine = size_t(std::max(10.0f, textWidth / (17 * 0.52f)));
    auto wrapped = Wrap(c.tutorialText, perLine);
    for (size_t i = 0; i < lines_.size(); ++i)
        lines_[i]->text = i < wrapped.size() ? wrapped[i] : std::string();
    // The guide always reads as itself; a tap on it does something only when it says so.
    tapToContinue->SetActive(c.tapToContinue);
}

void TutorialView::SyncHints() {
    const qb::TutorialBuyAndDrop* h = battle_ ? &battle_->hints : nullptr;
    const bool buy = h && h->buyHintShown;
    const bool release = h && h->releaseHintShown;
    buyHint->SetActive(buy);
    releaseHint->SetActive(release);
    hintFinger->SetActive(buy || release);
    if (!buy && !release) return;
    // The buy hint's words name what the player skipped: with cards and none sent yet, the
    // drag; with two equal cards, the merge; only with nothing to use, the buy.
    int cards = 0;
    bool twins = false;
    std::vector<std::pair<int, int>> seen;
    if (board_)
        for (qb::UIHero* card : board_->Cards()) {
            ++cards;
            const std::pair<int, int> key{int(card->Kind()), card->currentHeroMergeLevel};
            twins = twins || std::find(seen.begin(), seen.end(), key) != seen.end();
            seen.push_back(key);
        }
    const qb::TipsOptions& tips = Presentation().tips;
    const std::string& words = IdleHintText(release ? IdleHint::Release : IdleHint::Buy, cards,
                                            heroesReleased ? heroesReleased() : 0, twins, tips);
    if (auto* label = static_cast<ui::Text*>(buyHint->FindChild("Label"))) label->text = words;
    if (auto* label = static_cast<ui::Text*>(releaseHint->FindChild("Label"))) label->text = words;
    const Box b = RectOf(battle_->buyButtonElement);
    if (buy && words != tips.buyHint) {
        // It names a step on the board: over the field, the finger on the first card.
        const float W = canvas_.width();
        const ui::Element* board = ScreenElement("Board");
        const float above = board ? board->rect().y : b.y;
        Place(buyHint, W * 0.5f - 160, above - 46, 320, 40);
        for (qb::UISlot* slot : board_->slots)
            if (!slot->IsFree()) {
                const qb::SceneElement& e = battle_->slotElements[size_t(slot->slotIndex)];
                Place(hintFinger, e.x + e.w * 0.5f - 18, e.y + e.h * 0.5f - 18, 36, 36);
                break;
            }
    } else if (buy) {
        // Over the field's near edge, just above the board and in line with the buy button the
        // finger points at: clear of the mana, the buttons and the cards the player needs now.
        const float W = canvas_.width(), w = b.w + 40, h = 40;
        const ui::Element* board = ScreenElement("Board");
        const float above = board ? board->rect().y : b.y;
        const float x = std::clamp(b.x + b.w * 0.5f - w * 0.5f, 8.0f, std::max(8.0f, W - 8 - w));
        Place(buyHint, x, above - h - 6, w, h);
        Place(hintFinger, b.x + b.w * 0.5f - 18, b.y + b.h * 0.5f - 18, 36, 36);
    }
    if (release) {
        const float W = canvas_.width();
        Place(releaseHint, W * 0.5f - 150, canvas_.height() * 0.45f, 300, 40);
        // The finger rests on the first card held.
        for (qb::UISlot* slot : board_->slots)
            if (!slot->IsFree()) {
                const qb::SceneElement& e = battle_->slotElements[size_t(slot->slotIndex)];
                Place(hintFinger, e.x + e.w * 0.5f - 18, e.y + e.h * 0.5f - 18, 36, 36);
                break;
            }
    }
}

void TutorialView::Sync() {
    canvas_.Layout();
    const bool here = tutorial_.scene() && tutorial_.scene()->id == scene_ && !heldBack_;
    layer->SetActive(here);
    if (!here) {
        SyncLocks({});
        return;
    }
    layer->SetAsLastSibling();
    SyncElements();
    SyncMask();
    SyncCharacter();
    SyncHints();
    canvas_.Layout();
}

}  // namespace frontend
