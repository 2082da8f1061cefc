// The events still to be delivered to the services, kept on disk so that neither a lost
// connection nor a killed game loses one. Each event carries an id made on this device; the
// intake keeps the first copy of an id, so delivering again after a lost answer is harmless.
//
// The file holds one JSON line per event, in the order raised. An append goes straight to the
// file; delivered events leave by rewriting it (a new file renamed over the old one). At the cap
// the oldest events are dropped, counted and logged.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qb::analytics {

struct QueuedEvent {
    std::string id;
    std::string name;
    nlohmann::ordered_json params;
    int64_t at = 0;  // Unix seconds on the device when raised
};

class EventOutbox {
public:
    EventOutbox(std::filesystem::path file, size_t maxEvents);

    // Reads what an earlier run left; a torn last line (the game killed mid-write) is skipped.
    void Load();
    void Append(QueuedEvent e);
    // The delivered front of the queue leaves it, on disk too.
    void RemoveFront(size_t n);
    // Events the intake refused for good leave by id.
    size_t RemoveIds(const std::vector<std::string>& ids);

    const std::deque<QueuedEvent>& pending() const { return pending_; }
    uint64_t dropped() const { return dropped_; }
    const std::filesystem::path& file() const { return file_; }
    // False after a write failed (the queue still holds the events in memory).
    bool healthy() const { return healthy_; }

    static std::string NewId();

private:
    void Rewrite();
    std::filesystem::path file_;
    size_t maxEvents_;
    std::deque<QueuedEvent> pending_;
    uint64_t dropped_ = 0;
    bool healthy_ = true;
};

}  // namespace qb::analytics
