/*
 * Builds small element trees on a Canvas, lays them out, feeds them pointer events and checks the
 * rects, hits, callbacks and values that result. Coordinates are canvas pixels with y growing
 * downward, and a later sibling lies above an earlier one. A press picks the element that the
 * following moves and release are judged against, so event order matters in each test. The two
 * fixtures hold a canvas plus the counters or log their handlers write to, and the tests read
 * those after the gesture ends.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/ui.h"

using namespace engine::ui;

namespace {

void ExpectRect(const Rect& r, Rect want) {
    EXPECT_FLOAT_EQ(r.x, want.x);
    EXPECT_FLOAT_EQ(r.y, want.y);
    EXPECT_FLOAT_EQ(r.w, want.w);
    EXPECT_FLOAT_EQ(r.h, want.h);
}

// Press at a, move to b in steps, release at b: what a finger does.
void Drag(Canvas& c, Vec2 a, Vec2 b, int steps = 4) {
    c.PointerDown(a);
    // Starts at 1 because the press already covered point a, and ends at steps so the last move
    // lands on b before the release. steps must be at least 1, or no move is sent at all.
    for (int i = 1; i <= steps; ++i)
        c.PointerMove(
            {a.x + (b.x - a.x) * float(i) / float(steps), a.y + (b.y - a.y) * float(i) / float(steps)});
    c.PointerUp(b);
}

TEST(UiLayout, AnchorsAndOffsetsGiveTheRects) {
    struct Case {
        const char* name;
        Vec2 aMin, aMax, oMin, oMax;
        Rect want;  // inside a parent at (100, 50) of 400 x 200
    };
    // Each edge is parent origin + anchor * parent size + offset. For the bottom strip the top is
    // 50 + 1 * 200 - 30 = 220 and the bottom is 50 + 200 + 0 = 250, which gives the height of 30.
    const Case cases[] = {
        {"stretched", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {100, 50, 400, 200}},
        {"stretched with margins", {0, 0}, {1, 1}, {10, 20}, {-10, -20}, {110, 70, 380, 160}},
        {"point anchor at the centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {-20, -10}, {20, 10}, {280, 140, 40, 20}},
        {"bottom strip", {0, 1}, {1, 1}, {0, -30}, {0, 0}, {100, 220, 400, 30}},
        {"right half", {0.5f, 0}, {1, 1}, {0, 0}, {0, 0}, {300, 50, 200, 200}},
    };
    for (const Case& k : cases) {
        Canvas canvas(800, 600);
        Element* parent = canvas.root().Add("Parent");
        // With both anchors on the root's top left corner the offsets are plain corner
        // coordinates, so the parent spans (100, 50) to (500, 250).
        parent->anchorMin = parent->anchorMax = {0, 0};
        parent->offsetMin = {100, 50};
        parent->offsetMax = {500, 250};
        Element* e = parent->Add("E");
        e->anchorMin = k.aMin;
        e->anchorMax = k.aMax;
        e->offsetMin = k.oMin;
        e->offsetMax = k.oMax;
        canvas.Layout();
        SCOPED_TRACE(k.name);
        ExpectRect(e->rect(), k.want);
    }
}

TEST(UiLayout, ResizingTheCanvasMovesAnchoredElements) {
    Canvas canvas(400, 800);
    Element* bar = canvas.root().Add("Bar");
    // The anchor is the middle of the bottom edge and the last two numbers shift the centre from
    // it: (200, 800 - 30) = (200, 770), so a 100 x 40 bar starts at (150, 750).
    bar->Place(0.5f, 1, 100, 40, 0, -30);
    canvas.Layout();
    ExpectRect(bar->rect(), {150, 750, 100, 40});
    canvas.SetSize(600, 1000);
    // No Layout call comes between the resize and this read, so rect() must already reflect the
    // new size: the centre is now (300, 970).
    ExpectRect(bar->rect(), {250, 950, 100, 40});
}

TEST(UiRaycast, AnswersTheTopmostTargetUnderThePointer) {
    Canvas canvas(200, 200);
    Element* back = canvas.root().Add<Image>("Back");
    back->Stretch();
    back->tag = "Field";
    Element* panel = canvas.root().Add("Panel");  // groups only: not a target itself
    panel->Place(0.5f, 0.5f, 100, 100);
    Element* a = panel->Add<Image>("A");
    a->Stretch();
    a->tag = "Slot";
    Element* b = panel->Add<Image>("B");  // later sibling: drawn above A
    b->Place(0.5f, 0.5f, 20, 20);
    b->tag = "UIHero";
    auto* group = canvas.root().Add<CanvasGroup>("Group");
    group->Stretch();
    // The group covers the whole canvas above Back and Panel, so Ghost would win nearly everywhere
    // if the flag did not reach down to children.
    group->blocksRaycasts = false;
    group->Add<Image>("Ghost")->Stretch();
    Element* round = canvas.root().Add<Image>("Round");
    round->Place(0, 0, 40, 40, 20, 20);
    // A circle of radius 10 inside a 40 x 40 rect. (20, 22) gives 4 <= 100 and hits; (2, 2) is
    // within the rect but gives 648, so the ray goes on to Back.
    round->hitTest = [](Vec2 p) { return (p.x - 20) * (p.x - 20) + (p.y - 20) * (p.y - 20) <= 100; };
    canvas.Layout();

    struct Case {
        Vec2 p;
        const char* want;
    };
    const Case cases[] = {
        {{100, 100}, "B"}, {{60, 60}, "A"}, {{5, 190}, "Back"}, {{20, 22}, "Round"}, {{2, 2}, "Back"},
    };
    for (const Case& k : cases) {
        Element* hit = canvas.Raycast(k.p);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->name, k.want) << k.p.x << "," << k.p.y;
    }
    // From here the layers are taken away from the top down, and each step must uncover the next:
    // B, then A with its whole panel, then Back.
    b->raycastTarget = false;
    EXPECT_EQ(canvas.Raycast({100, 100})->tag, "Slot");
    panel->SetActive(false);
    EXPECT_EQ(canvas.Raycast({100, 100})->tag, "Field");
    back->SetActive(false);
    EXPECT_EQ(canvas.Raycast({100, 100}), nullptr);
}

struct UiButton : ::testing::Test {
    Canvas canvas{300, 300};
    Button* button = nullptr;
    Image* under = nullptr;
    int clicks = 0, underClicks = 0;
    void SetUp() override {
        under = canvas.root().Add<Image>("Under");
        under->Stretch();
        under->onPointerClick = [this](PointerEventData&) { ++underClicks; };
        button = canvas.root().Add<Button>("Buy");
        button->Place(0.5f, 0.5f, 100, 50);
        canvas.Layout();
    }
    // Declared last, so it is destroyed first, while the canvas and the button it listens to still
    // exist.
    engine::Subscription sub;
};

TEST_F(UiButton, ClickNeedsPressAndReleaseOnTheButton) {
    sub = button->onClick.Subscribe([this] { ++clicks; });
    canvas.PointerDown({150, 150});
    canvas.PointerUp({152, 151});
    EXPECT_EQ(clicks, 1);
    canvas.PointerDown({150, 150});
    // Under lies at the release point but did not get the press, so neither element counts a
    // click.
    canvas.PointerUp({10, 10});  // slid off before letting go
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(underClicks, 0);
}

TEST_F(UiButton, ANonInteractableButtonSwallowsThePress) {
    sub = button->onClick.Subscribe([this] { ++clicks; });
    button->interactable = false;
    canvas.PointerDown({150, 150});
    canvas.PointerUp({150, 150});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(underClicks, 0);  // it still blocks what lies beneath
    button->interactable = true;
    auto* group = canvas.root().Add<CanvasGroup>("Group");
    group->Stretch();
    // The group fills the canvas, so the button keeps its place at the centre and the same points
    // still reach it.
    button->SetParent(group);
    // The button's own flag is true here, so only the parent's flag can hold the click back.
    group->groupInteractable = false;
    canvas.PointerDown({150, 150});
    canvas.PointerUp({150, 150});
    EXPECT_EQ(clicks, 0);
    group->groupInteractable = true;
    canvas.PointerDown({150, 150});
    canvas.PointerUp({150, 150});
    EXPECT_EQ(clicks, 1);
}

// The board's shape in miniature: two slots, a card in the first, and the field behind them.
struct UiDrag : ::testing::Test {
    Canvas canvas{400, 400};
    Element* field = nullptr;
    Element* board = nullptr;
    Element* slot0 = nullptr;
    Element* slot1 = nullptr;
    Element* card = nullptr;
    std::vector<std::string> log;
    // A starting value that no element uses as a tag, so an end handler that never ran differs
    // from a drop on nothing, which gives an empty tag.
    std::string droppedOnTag = "unset";

    void SetUp() override {
        field = canvas.root().Add<Image>("Field");
        field->Stretch();
        field->tag = "Field";
        board = canvas.root().Add("Board");
        // The bottom quarter of the canvas, y 300 to 400, which puts the slot centres at (100,
        // 350) and (300, 350).
        board->anchorMin = {0, 0.75f};
        board->anchorMax = {1, 1};
        slot0 = board->Add<Image>("Slot0");
        slot0->Place(0.25f, 0.5f, 80, 80);
        slot0->tag = "Slot";
        slot1 = board->Add<Image>("Slot1");
        slot1->Place(0.75f, 0.5f, 80, 80);
        slot1->tag = "Slot";
        card = slot0->Add<Image>("Card");
        card->Stretch(4);
        card->tag = "UIHero";
        card->onPointerClick = [this](PointerEventData&) { log.push_back("click"); };
        card->onBeginDrag = [this](PointerEventData&) {
            log.push_back("begin");
            card->raycastTarget = false;  // so the drop target under the finger shows
            card->SetParent(board);
        };
        card->onDrag = [this](PointerEventData& e) {
            card->SetScreenCenter(e.position);
            log.push_back("drag");
        };
        card->onEndDrag = [this](PointerEventData& e) {
            log.push_back("end");
            droppedOnTag = e.CurrentTag();
            // Makes the card a target again; without this a second drag could not pick it up.
            card->raycastTarget = true;
        };
        slot1->onDrop = [this](PointerEventData& e) { log.push_back("drop on " + e.current->name); };
        canvas.Layout();
    }
};

TEST_F(UiDrag, ADropSeesWhatLiesUnderTheDraggedCard) {
    Vec2 from = slot0->rect().Center(), to = slot1->rect().Center();
    Drag(canvas, from, to);
    // Stops the test here if the log is too short, since log.size() - 2 would wrap around below.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "begin");
    EXPECT_EQ(log[log.size() - 2], "drop on Slot1");
    EXPECT_EQ(log.back(), "end");
    EXPECT_EQ(droppedOnTag, "Slot");
    EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 0);
    EXPECT_FLOAT_EQ(card->rect().Center().x, to.x);  // it followed the finger
    EXPECT_EQ(card->parent(), board);
}

TEST_F(UiDrag, TheDropTargetIsTheFieldOrNothing) {
    Drag(canvas, slot0->rect().Center(), {200, 100});
    EXPECT_EQ(droppedOnTag, "Field");
    field->SetActive(false);
    // The card was left at (200, 100), so the second press starts there. With the field off,
    // nothing under the release point is a target.
    Drag(canvas, card->rect().Center(), {100, 50});
    EXPECT_EQ(droppedOnTag, "");
}

TEST_F(UiDrag, ASmallWobbleIsAClickNotADrag) {
    Vec2 c = slot0->rect().Center();
    // About 3.6 pixels in all, too little to begin a drag, so the log must hold the click alone.
    Drag(canvas, c, {c.x + 3, c.y + 2}, 2);
    EXPECT_EQ(log, std::vector<std::string>{"click"});
}

TEST_F(UiDrag, AHandlerMayDestroyItsOwnElement) {
    // Replaces the fixture's end handler only. The begin handler still moves the card to the
    // board, which is why both parents are checked for leftovers.
    card->onEndDrag = [this](PointerEventData& e) {
        if (e.CurrentTag() == "Field") card->Destroy();
    };
    Drag(canvas, slot0->rect().Center(), {200, 100});
    EXPECT_EQ(board->FindChild("Card"), nullptr);
    EXPECT_EQ(slot0->ChildCount(), 0u);
    EXPECT_EQ(canvas.Raycast({200, 100})->name, "Field");
}

TEST(UiSlider, PressAndDragSetTheValue) {
    Canvas canvas(200, 100);
    auto* s = canvas.root().Add<Slider>("Volume");
    s->Place(0, 0, 100, 20, 50 + 10, 10 + 10);  // x 10..110, y 10..30
    s->minValue = 0;
    s->maxValue = 10;
    s->wholeNumbers = true;
    std::vector<float> seen;
    auto sub = s->onValueChanged.Subscribe([&](float v) { seen.push_back(v); });
    // (60 - 10) / 100 is half the track, so the value is 0.5 * 10 = 5.
    canvas.PointerDown({60, 20});
    EXPECT_FLOAT_EQ(s->value(), 5);
    canvas.PointerMove({200, 20});  // past the end: clamped
    canvas.PointerUp({200, 20});
    EXPECT_FLOAT_EQ(s->value(), 10);
    // The release repeats the position of the last move, so the unchanged value is not reported
    // again.
    EXPECT_EQ(seen, (std::vector<float>{5, 10}));
    s->interactable = false;
    canvas.PointerDown({10, 20});
    canvas.PointerUp({10, 20});
    EXPECT_FLOAT_EQ(s->value(), 10);
}

TEST(UiScrollView, DraggingScrollsTheContentWithinItsBounds) {
    Canvas canvas(200, 200);
    auto* view = canvas.root().Add<ScrollView>("List");
    view->Place(0, 0, 100, 100, 50, 50);
    Element* content = view->content();
    content->offsetMax = {0, 300};  // 300 px tall
    Button* last = content->Add<Button>("Last");
    last->anchorMin = {0, 0};
    last->anchorMax = {1, 0};
    last->offsetMin = {0, 250};
    last->offsetMax = {0, 300};
    int clicks = 0;
    auto sub = last->onClick.Subscribe([&] { ++clicks; });
    canvas.Layout();
    EXPECT_NE(canvas.Raycast({50, 50}), last);
    canvas.PointerDown({50, 60});
    canvas.PointerUp({50, 60});
    EXPECT_EQ(clicks, 0);  // clipped out of view

    // The finger travels 490 pixels up, but the scroll stops at content height less view height,
    // 300 - 100 = 200. The button's top then sits at 250 - 200 = 50, inside the view.
    Drag(canvas, {50, 90}, {50, -400}, 8);  // far past the end
    canvas.Layout();
    EXPECT_FLOAT_EQ(view->scroll().y, 200);
    EXPECT_FLOAT_EQ(last->rect().y, 50);
    canvas.PointerDown({50, 80});
    canvas.PointerUp({50, 80});
    EXPECT_EQ(clicks, 1);
}

TEST(UiCanvasGroup, AlphaMultipliesDownTheTree) {
    Canvas canvas(100, 100);
    auto* outer = canvas.root().Add<CanvasGroup>("Outer");
    outer->alpha = 0.5f;
    auto* inner = outer->Add<CanvasGroup>("Inner");
    inner->alpha = 0.5f;
    Element* leaf = inner->Add<Text>("Leaf");
    EXPECT_FLOAT_EQ(leaf->EffectiveAlpha(), 0.25f);
}

}  // namespace
