/*
 * Walks a canvas's element tree into a flat JSON array and writes it to a file when it differs
 * from the previous layout. DescribeLayout starts the recursive Describe below the root; Publish
 * adds the scene, screen, scale and renderer, then compares the text with last_ before touching
 * the disk.
 */
#include "app/layout_file.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace qb::app {

namespace ui = engine::ui;

namespace {

void Describe(ui::Element& e, const std::string& parentPath, const ShownAt& at, nlohmann::json& out) {
    // Returning here drops the whole subtree, so children of a hidden element are not listed
    // either.
    if (!e.activeSelf() || e.destroyed()) return;
    // An unnamed element is not listed and adds nothing to the path: "Ok" inside an unnamed box
    // inside "Panel" is "Panel/Ok".
    const std::string path =
        e.name.empty() ? parentPath : (parentPath.empty() ? e.name : parentPath + "/" + e.name);
    if (!e.name.empty()) {
        const ui::Rect r = e.rect();
        // Edges placed, then the size between them, so that neighbours stay neighbours.
        const long x0 = std::lround(r.x * at.scale + at.x), y0 = std::lround(r.y * at.scale + at.y);
        // At scale 1, x = 10.4 and w = 10.4 give edges 10 and 21, so w is 11 and a neighbour
        // starting at 20.8 begins at 21. Rounding w by itself would leave a gap.
        const long x1 = std::lround((r.x + r.w) * at.scale + at.x);
        const long y1 = std::lround((r.y + r.h) * at.scale + at.y);
        nlohmann::json j = {{"name", e.name}, {"path", path},      {"x", int(x0)},
                            {"y", int(y0)},   {"w", int(x1 - x0)}, {"h", int(y1 - y0)}};
        if (!e.tag.empty()) j["tag"] = e.tag;
        // The key exists only for buttons, so its absence differs from false.
        if (dynamic_cast<ui::Button*>(&e)) j["interactable"] = e.IsInteractable();
        if (auto* t = dynamic_cast<ui::Text*>(&e)) {
            j["text"] = t->text;
            j["fontSize"] = t->fontSize * at.scale;
            if (t->bold) j["bold"] = true;
        }
        if (auto* img = dynamic_cast<ui::Image*>(&e); img && !img->sprite.empty()) j["sprite"] = img->sprite;
        out.push_back(std::move(j));
    }
    for (const auto& child : e.children()) Describe(*child, path, at, out);
}

}  // namespace

nlohmann::json DescribeLayout(ui::Canvas& canvas, const ShownAt& at) {
    nlohmann::json elements = nlohmann::json::array();
    for (const auto& child : canvas.root().children()) Describe(*child, "", at, elements);
    return elements;
}

bool LayoutFile::Publish(const std::string& scene, const std::string& screen, uint64_t frame,
                         ui::Canvas& canvas, std::string* error) {
    nlohmann::json content = {
        {"scene", scene}, {"screen", screen}, {"elements", DescribeLayout(canvas, shownAt)}};
    content["scale"] = shownAt.scale;
    if (!renderer.empty()) content["renderer"] = renderer;
    std::string text = content.dump();
    if (text == last_) return true;
    last_ = text;
    // The frame tells a reader that the file moved on; it is not part of the comparison, or the
    // file would change every frame.
    content["frame"] = frame;
    // The temporary file sits in the same directory, which keeps the rename within one file
    // system.
    std::filesystem::path tmp = file_;
    tmp += ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content.dump(1) << "\n";
        if (!out) {
            if (error) *error = "cannot write " + tmp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file_, ec);
    if (ec) {
        if (error) *error = "cannot replace " + file_.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace qb::app
