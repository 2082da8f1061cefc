/*
 * Turns a text of timed commands into a list sorted by frame and plays it into an input sink. Load
 * reads a file and hands its text to Parse, which expands clicks and drags into plain presses,
 * moves and releases, so that Feed only has to deal with single events. Feed walks the list with a
 * cursor that only Parse sets back, so it is meant to be called with rising frame numbers. Element
 * names stay as text until Feed runs them, since their place on the canvas is only known then.
 */
#include "frontend/script.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace frontend {

// The match is exact, case included; on an unknown name `out` keeps its value.
bool KeyFromName(const std::string& name, engine::Key* out) {
    using engine::Key;
    static const std::pair<const char*, Key> kKeys[] = {
        {"Space", Key::Space}, {"M", Key::M}, {"T", Key::T}, {"L", Key::L},    {"W", Key::W},
        {"U", Key::U},         {"P", Key::P}, {"S", Key::S}, {"1", Key::Num1}, {"G", Key::G},
        {"A", Key::A},         {"Z", Key::Z}, {"B", Key::B}, {"J", Key::J},    {"Escape", Key::Escape}};
    for (const auto& [n, k] : kKeys)
        if (name == n) {
            *out = k;
            return true;
        }
    return false;
}

namespace {

// Takes just the words of one point, one for "@Name" and two for numbers, so a drag can call it
// twice in a row on the same stream. A lone "@" is refused.
bool ReadPoint(std::istringstream& in, ScriptPoint& p) {
    std::string first;
    if (!(in >> first)) return false;
    if (first[0] == '@') {
        p.element = first.substr(1);
        return !p.element.empty();
    }
    try {
        size_t used = 0;
        p.x = std::stof(first, &used);
        // stof stops at the first character it can't use: "12px" gives 12 with `used` 2 of 4, and
        // is refused here. Text with no number at all, or one out of range, throws instead.
        if (used != first.size()) return false;
    } catch (...) {
        return false;
    }
    return bool(in >> p.y);
}

}  // namespace

bool Script::Parse(const std::string& text, std::string* error) {
    commands_.clear();
    next_ = 0;
    std::istringstream lines(text);
    std::string raw;
    int lineNo = 0;
    // Captures by reference, so the message has the number and full text of the line being read,
    // its comment included.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why + ": " + raw;
        return false;
    };
    while (std::getline(lines, raw)) {
        ++lineNo;
        std::string s = raw.substr(0, raw.find('#'));
        std::istringstream in(s);
        int64_t frame;
        std::string verb;
        if (!(in >> frame)) {
            // Nothing but blanks was left once the comment was cut; "\r" counts as blank so that
            // files with Windows line ends parse too.
            if (s.find_first_not_of(" \t\r") == std::string::npos) continue;
            return fail("expected a frame number");
        }
        if (frame < 0) return fail("the frame cannot be negative");
        if (!(in >> verb)) return fail("expected a command after the frame");
        ScriptCommand c;
        c.frame = frame;
        c.line = lineNo;
        using K = ScriptCommand::Kind;
        if (verb == "press" || verb == "move" || verb == "release" || verb == "click") {
            if (!ReadPoint(in, c.point)) return fail("expected a point: <x> <y> or @Name");
            if (verb == "click") {
                c.kind = K::Press;
                commands_.push_back(c);
                c.kind = K::Release;
            } else {
                c.kind = verb == "press" ? K::Press : verb == "move" ? K::Move : K::Release;
            }
            commands_.push_back(c);
        } else if (verb == "drag") {
            ScriptPoint a, b;
            int steps = 0;
            // With fewer than one step the loops below would add no release, and the pointer would
            // stay down.
            if (!ReadPoint(in, a) || !ReadPoint(in, b) || !(in >> steps) || steps < 1)
                return fail("expected: drag <from> <to> <frames>");
            if (!a.element.empty() || !b.element.empty()) {
                // Named ends are resolved when they run; the steps in between follow them.
                c.kind = K::Press;
                c.point = a;
                commands_.push_back(c);
                for (int i = 1; i <= steps; ++i) {
                    ScriptCommand m = c;
                    m.frame = frame + i;
                    m.kind = i == steps ? K::Release : K::Move;
                    // Every step after the press aims at `b`, so the pointer jumps there on the
                    // first one instead of gliding.
                    m.point = b;
                    if (b.element.empty() && a.element.empty()) {
                        m.point.x = a.x + (b.x - a.x) * float(i) / float(steps);
                        m.point.y = a.y + (b.y - a.y) * float(i) / float(steps);
                    }
                    commands_.push_back(m);
                }
            } else {
                c.kind = K::Press;
                c.point = a;
                commands_.push_back(c);
                for (int i = 1; i <= steps; ++i) {
                    // The copy keeps the source line. For example, "10 drag 0 0 90 30 3" presses
                    // at frame 10, moves to (30,10) at 11 and (60,20) at 12, and releases at
                    // (90,30) at 13.
                    ScriptCommand m = c;
                    m.frame = frame + i;
                    m.kind = i == steps ? K::Release : K::Move;
                    m.point.x = a.x + (b.x - a.x) * float(i) / float(steps);
                    m.point.y = a.y + (b.y - a.y) * float(i) / float(steps);
                    commands_.push_back(m);
                }
            }
        } else if (verb == "key") {
            std::string name;
            if (!(in >> name) || !KeyFromName(name, &c.key)) return fail("expected a key name");
            c.kind = K::Key;
            commands_.push_back(c);
        } else {
            return fail("unknown command \"" + verb + "\"");
        }
        std::string extra;
        if (in >> extra) return fail("unexpected \"" + extra + "\"");
    }
    // A drag reaches into later frames, so file order alone is not frame order, and Feed stops at
    // the first command still to come. The sort must be stable to keep a click's press before its
    // release.
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.frame < b.frame; });
    return true;
}

bool Script::Load(const std::string& path, std::string* error) {
    std::ifstream f(path);
    if (!f) {
        if (error) *error = "cannot read the script " + path;
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    if (!Parse(ss.str(), error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

void Script::Feed(int64_t frame, InputSink& sink, engine::ui::Canvas& canvas) {
    // Using <= lets commands of frames that were passed over still run, late but in order.
    while (next_ < commands_.size() && commands_[next_].frame <= frame) {
        const ScriptCommand& c = commands_[next_++];
        float x = c.point.x, y = c.point.y;
        if (!c.point.element.empty()) {
            // Done for each named point, since an earlier command of the same frame may have
            // changed the canvas.
            canvas.Layout();
            engine::ui::Element* e = canvas.root().FindChild(c.point.element);
            if (!e) {
                // The cursor has already moved on, so the command is dropped and not tried again.
                unresolved_.push_back("line " + std::to_string(c.line) + ": @" + c.point.element);
                continue;
            }
            x = e->rect().Center().x;
            y = e->rect().Center().y;
        }
        switch (c.kind) {
            case ScriptCommand::Kind::Press:
                sink.PointerDown(x, y, 0);
                break;
            case ScriptCommand::Kind::Move:
                sink.PointerMove(x, y, 0);
                break;
            case ScriptCommand::Kind::Release:
                sink.PointerUp(x, y, 0);
                break;
            case ScriptCommand::Kind::Key:
                sink.KeyDown(c.key);
                break;
        }
    }
}

}  // namespace frontend
