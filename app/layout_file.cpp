#include "app/layout_file.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace qb::app {

namespace ui = engine::ui;

namespace {

void Describe(ui::Element& e, const std::string& parentPath, nlohmann::json& out) {
    if (!e.activeSelf() || e.destroyed()) return;
    const std::string path =
        e.name.empty() ? parentPath : (parentPath.empty() ? e.name : parentPath + "/" + e.name);
    if (!e.name.empty()) {
        const ui::Rect r = e.rect();
        nlohmann::json j = {{"name", e.name},
                            {"path", path},
                            {"x", int(std::lround(r.x))},
                            {"y", int(std::lround(r.y))},
                            {"w", int(std::lround(r.w))},
                            {"h", int(std::lround(r.h))}};
        if (!e.tag.empty()) j["tag"] = e.tag;
        if (dynamic_cast<ui::Button*>(&e)) j["interactable"] = e.IsInteractable();
        if (auto* t = dynamic_cast<ui::Text*>(&e)) {
            j["text"] = t->text;
            j["fontSize"] = t->fontSize;
            if (t->bold) j["bold"] = true;
        }
        if (auto* img = dynamic_cast<ui::Image*>(&e); img && !img->sprite.empty()) j["sprite"] = img->sprite;
        out.push_back(std::move(j));
    }
    for (const auto& child : e.children()) Describe(*child, path, out);
}

}  // namespace

nlohmann::json DescribeLayout(ui::Canvas& canvas) {
    nlohmann::json elements = nlohmann::json::array();
    for (const auto& child : canvas.root().children()) Describe(*child, "", elements);
    return elements;
}

bool LayoutFile::Publish(const std::string& scene, const std::string& screen, uint64_t frame,
                         ui::Canvas& canvas, std::string* error) {
    nlohmann::json content = {{"scene", scene}, {"screen", screen}, {"elements", DescribeLayout(canvas)}};
    if (!renderer.empty()) content["renderer"] = renderer;
    std::string text = content.dump();
    if (text == last_) return true;
    last_ = text;
    // The frame tells a reader that the file moved on; it is not part of the comparison, or the
    // file would change every frame.
    content["frame"] = frame;
    std::filesystem::path tmp = file_;
    tmp += ".tmp";
    {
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
