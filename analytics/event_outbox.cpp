/*
 * Keeps undelivered events in memory and mirrors them in a file, one JSON object per line, so they
 * survive a restart. Load fills pending_ from the file, Append adds at the back, and the two
 * remove methods take events out. Adding normally appends one line, while any removal goes through
 * Rewrite, which replaces the whole file. The healthy_ flag keeps a lasting disk failure from
 * being logged each time.
 */
#include "analytics/event_outbox.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <system_error>

#include "engine/log.h"

namespace qb::analytics {

namespace fs = std::filesystem;

namespace {
nlohmann::ordered_json ToJson(const QueuedEvent& e) {
    return {{"id", e.id}, {"name", e.name}, {"params", e.params}, {"at", e.at}};
}
}  // namespace

EventOutbox::EventOutbox(fs::path file, size_t maxEvents) : file_(std::move(file)), maxEvents_(maxEvents) {}

std::string EventOutbox::NewId() {
    // 128 random bits: unique across installs and restarts without any shared counter.
    static thread_local std::mt19937_64 gen{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    static const char* hex = "0123456789abcdef";
    std::string id;
    // Two 64-bit words of 16 hex digits each give 32 characters. Digits come out lowest first, so
    // a word of 0x1f starts with "f1"; for a random id the order does not matter.
    for (int w = 0; w < 2; ++w) {
        uint64_t v = gen();
        for (int i = 0; i < 16; ++i, v >>= 4) id += hex[v & 15];
    }
    return id;
}

void EventOutbox::Load() {
    pending_.clear();
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    std::string line;
    int bad = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // With exceptions turned off, broken text gives a discarded value instead of a throw, so a
        // line cut short by a kill costs only that one event.
        auto j = nlohmann::ordered_json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("id") || !j["id"].is_string() ||
            !j.contains("name") || !j["name"].is_string()) {
            ++bad;
            continue;
        }
        QueuedEvent e;
        e.id = j["id"];
        e.name = j["name"];
        e.params = j.value("params", nlohmann::ordered_json::object());
        e.at = j.value("at", int64_t(0));
        pending_.push_back(std::move(e));
    }
    if (bad)
        engine::log::Warn("analytics: " + std::to_string(bad) + " unreadable line(s) in " + file_.string() +
                          " skipped");
    if (!pending_.empty())
        engine::log::Info("analytics: " + std::to_string(pending_.size()) +
                          " event(s) from before wait for delivery");
    while (pending_.size() > maxEvents_) {
        pending_.pop_front();
        ++dropped_;
    }
    // Brings the file in line with memory, or the bad lines and dropped events would be read again
    // at the next start.
    if (bad || dropped_) Rewrite();
}

void EventOutbox::Append(QueuedEvent e) {
    // An event written down elsewhere comes again after a restart: the copy waiting here is it.
    for (const auto& p : pending_)
        if (p.id == e.id) return;
    size_t before = dropped_;
    // Makes room before adding: with a limit of 3 and 3 waiting, the oldest goes and the new event
    // becomes the third.
    while (maxEvents_ > 0 && pending_.size() >= maxEvents_) {
        pending_.pop_front();
        ++dropped_;
    }
    pending_.push_back(std::move(e));
    if (dropped_ != before) {
        // Said every time for the first few, then every thousandth, so a long outage still shows.
        if (dropped_ <= 10 || dropped_ % 1000 == 0)
            engine::log::Warn("analytics: the queue of undelivered events is full (" +
                              std::to_string(maxEvents_) + "); the oldest was dropped, " +
                              std::to_string(dropped_) + " dropped so far");
        // The dropped event is the first line of the file, which appending cannot remove. The
        // rewrite also stores the new event, so the append below is skipped.
        Rewrite();
        return;
    }
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    std::ofstream out(file_, std::ios::app | std::ios::binary);
    out << ToJson(pending_.back()).dump() << "\n";
    out.flush();
    if (!out && healthy_) {
        healthy_ = false;
        engine::log::Error("analytics: cannot write " + file_.string() +
                           "; undelivered events are kept in memory only");
    }
}

// Counts from the oldest event, and Append may drop from that end when the queue is full. The
// count is right only if the front has not moved since the caller read it; RemoveIds does not
// depend on position.
void EventOutbox::RemoveFront(size_t n) {
    n = std::min(n, pending_.size());
    pending_.erase(pending_.begin(), pending_.begin() + long(n));
    Rewrite();
}

size_t EventOutbox::RemoveIds(const std::vector<std::string>& ids) {
    size_t before = pending_.size();
    std::erase_if(pending_,
                  [&](const QueuedEvent& e) { return std::find(ids.begin(), ids.end(), e.id) != ids.end(); });
    if (pending_.size() != before) Rewrite();
    return before - pending_.size();
}

void EventOutbox::Rewrite() {
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    // The new content goes to a file beside the old one and is renamed over it only when complete,
    // so a kill halfway leaves the previous queue readable. On failure pending_ is untouched and
    // the next Rewrite tries again.
    fs::path tmp = file_.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
        for (const auto& e : pending_) out << ToJson(e).dump() << "\n";
        out.flush();
        if (!out) {
            if (healthy_) engine::log::Error("analytics: cannot write " + tmp.string());
            healthy_ = false;
            return;
        }
    }
    fs::rename(tmp, file_, ec);
    if (ec) {
        if (healthy_) engine::log::Error("analytics: cannot replace " + file_.string() + ": " + ec.message());
        healthy_ = false;
        return;
    }
    healthy_ = true;
}

}  // namespace qb::analytics
