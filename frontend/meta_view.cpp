/*
 * Builds the loading screen once, as a small tree of elements on its own canvas, and afterwards
 * only changes the bar's value and the caption before drawing the tree.
 */
#include "frontend/meta_view.h"

#include <algorithm>
#include <cmath>

#include "frontend/meta/widgets.h"
#include "frontend/ui_painter.h"

namespace frontend {

namespace ui = engine::ui;

using namespace widgets;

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
    // Gives the bar and caption their starting state, so a Draw that comes before any outside
    // Refresh already shows 0%.
    Refresh(0);
}

void LoadingView::Refresh(float progress) {
    progress = std::clamp(progress, 0.0f, 1.0f);
    bar->SetValue(progress);
    // The cast cuts rather than rounds, so 0.456 shows 45%.
    figure->text = "Loading " + std::to_string(int(progress * 100.0f)) + "%";
}

void LoadingView::Draw(Painter& painter) {
    DrawUiTree(painter, canvas_, nullptr);
}

}  // namespace frontend
