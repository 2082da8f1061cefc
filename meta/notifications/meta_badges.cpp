/*
 * Each registered source has a dot of its own, and these are folded into one dot per meta button.
 * A trigger makes a source's checker set the source's dot; a change of that dot runs Recompute,
 * which rebuilds the buttons' state from the entries and raises OnChanged for those that moved.
 * Two sources on one button therefore keep it lit until both are dark.
 */
#include "meta/notifications/meta_badges.h"

#include <algorithm>

namespace qb {

const char* MetaButtonName(MetaButton button) {
    for (const MetaScreenInfo& screen : kMetaScreens) {
        if (screen.tab.button == button) return screen.tab.name.data();
        for (const NamedButton& b : screen.buttons)
            if (b.button == button) return b.name.data();
    }
    return "?";
}

CurrentScreen TabOf(MetaButton button) {
    for (const MetaScreenInfo& screen : kMetaScreens) {
        if (screen.tab.button == button) return screen.id;
        for (const NamedButton& b : screen.buttons)
            if (b.button == button) return screen.id;
    }
    // A button listed on no screen falls back to Fight, so in Recompute it lights that screen's
    // tab.
    return CurrentScreen::Fight;
}

MetaButton TabButton(CurrentScreen screen) {
    return ScreenInfo(screen).tab.button;
}

MetaBadges::~MetaBadges() {
    // Members are destroyed in reverse order, dots_ before entries_. Clearing here ends the
    // subscriptions that call Recompute while dots_ still exists.
    entries_.clear();
}

void MetaBadges::Register(MetaButton button, const std::string& source, Notificator& notificator) {
    Add(button, source, notificator, nullptr);
}

void MetaBadges::Register(MetaButton button, const std::string& source, std::function<bool()> query) {
    auto owned = std::make_unique<QueryNotificator>(std::move(query));
    Notificator& n = *owned;
    Add(button, source, n, std::move(owned));
}

void MetaBadges::Add(MetaButton button, const std::string& source, Notificator& notificator,
                     std::unique_ptr<QueryNotificator> owned) {
    // Replacing a lit source first hides its dot, so listeners may hear false and then true.
    Unregister(source);
    auto e = std::make_unique<Entry>();
    e->button = button;
    e->source = source;
    e->owned = std::move(owned);
    e->changed = e->dot.OnChanged.Subscribe([this](bool) { Recompute(); });
    e->checker = std::make_unique<SimpleNotificationChecker>(e->dot, notificator);
    // The push_back empties e, while the entry itself stays put on the heap.
    Entry& entry = *e;
    entries_.push_back(std::move(e));
    // Recompute looks only at entries_, so the entry must be in there before Init can light its
    // dot.
    entry.checker->Init();
    Recompute();
}

void MetaBadges::Unregister(const std::string& source) {
    auto it =
        std::remove_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->source == source; });
    if (it == entries_.end()) return;
    entries_.erase(it, entries_.end());
    Recompute();
}

bool MetaBadges::IsRegistered(const std::string& source) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e->source == source; });
}

std::vector<std::string> MetaBadges::Sources() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e->source);
    return out;
}

bool MetaBadges::HasBadge(MetaButton button) const {
    return dots_[int(button)].shown();
}

void MetaBadges::Refresh() {
    for (auto& e : entries_) e->checker->Init();
    Recompute();
}

void MetaBadges::Recompute() {
    bool shown[kMetaButtonCount] = {};
    for (const auto& e : entries_) {
        if (!e->dot.shown()) continue;
        shown[int(e->button)] = true;
        shown[int(TabButton(TabOf(e->button)))] = true;
    }
    for (int i = 0; i < kMetaButtonCount; ++i) {
        if (dots_[i].shown() == shown[i]) continue;
        dots_[i].SetActive(shown[i]);
        OnChanged.Invoke(MetaButton(i), shown[i]);
    }
}

}  // namespace qb
