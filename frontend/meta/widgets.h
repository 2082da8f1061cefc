// Small builders shared by the meta screens and popups: the palette, a text, a captioned button,
// whole amounts.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/ui.h"

namespace frontend::widgets {

// Being inline, each colour is one object shared by all the sources that include this header.
inline const engine::ui::Color kBackground = engine::ui::Color::Hex(0x1d2433);
inline const engine::ui::Color kPanel = engine::ui::Color::Hex(0x2b3448);
inline const engine::ui::Color kPanelLight = engine::ui::Color::Hex(0x3a4560);
inline const engine::ui::Color kMuted = engine::ui::Color::Hex(0xa8b3c7);
inline const engine::ui::Color kWhite = engine::ui::Color::Hex(0xffffff);
inline const engine::ui::Color kGold = engine::ui::Color::Hex(0xffd166);
inline const engine::ui::Color kGreen = engine::ui::Color::Hex(0x3fae5a);
inline const engine::ui::Color kRed = engine::ui::Color::Hex(0xd94b4b);
inline const engine::ui::Color kGrey = engine::ui::Color::Hex(0x4a5570);

inline engine::ui::Text* AddText(engine::ui::Element* parent, const std::string& name, float size,
                                 engine::ui::Color colour, bool bold = false, const std::string& text = {}) {
    auto* t = parent->Add<engine::ui::Text>(name);
    t->fontSize = size;
    t->textColor = colour;
    t->bold = bold;
    t->text = text;
    return t;
}

// A rounded button with a centred caption in its child "Label".
inline engine::ui::Button* AddButton(engine::ui::Element* parent, const std::string& name,
                                     const std::string& caption, engine::ui::Color colour,
                                     float fontSize = 22) {
    auto* b = parent->Add<engine::ui::Button>(name);
    b->color = colour;
    b->cornerRadius = 12;
    // The caption is bold white whatever the button's colour, so a pale colour passed in would
    // make it hard to read.
    auto* label = AddText(b, "Label", fontSize, kWhite, true);
    label->Stretch();
    label->text = caption;
    return b;
}

// Amounts and balances are whole numbers.
inline std::string Amount(int64_t v) {
    return std::to_string(v);
}

// 1234567 -> "1,234,567".
inline std::string Thousands(long long v) {
    // The digits are grouped without their sign, which goes back on at the end; counted as a
    // digit, it would turn -123456 into "-,123,456".
    std::string digits = std::to_string(v < 0 ? -v : v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
        // (6 left) and i = 4 (3 left). The test on i stops "123456" from starting with a comma.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}

}  // namespace frontend::widgets

namespace frontend::widgets {

// Breaks a text into lines of at most `width` characters at spaces; "\n" starts a new line.
inline std::vector<std::string> WrapLines(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line, word;
    auto flushWord = [&] {
        if (word.empty()) return;
        // The 1 is the joining space. With width 5, "ab cd ef" puts "cd" on the first line (2 + 1
        // + 2 = 5), then "ef" starts a new one (5 + 1 + 2 = 8). A word longer than the width is
        // not split and stands on its own line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : text) {
        if (c == '\n') {
            flushWord();
            // Pushed even when empty, so a double "\n" leaves a blank line.
            lines.push_back(line);
            line.clear();
        } else if (c == ' ') {
            // Repeated spaces collapse into one, as flushing an empty word does nothing.
            flushWord();
        } else {
            word += c;
        }
    }
    flushWord();
    // An empty text gives no lines, and a final "\n" adds no blank one.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace frontend::widgets
