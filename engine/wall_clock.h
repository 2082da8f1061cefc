// The one wall clock of the game: the Unix time every daily and timed thing reads (house
// production, offline income, the days, the season bank, notifications, analytics, the
// in-process services). A window reads the device's UTC clock; a headless run may hand in a
// simulated one that moves with the frames and jumps over the hours between sessions, so a month
// of play is exact and repeatable from its seed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace engine {

class WallClock {
public:
    virtual ~WallClock() = default;
    // Unix seconds.
    virtual int64_t Now() const = 0;
    // Seconds on a clock that never goes back (retry pacing, probes).
    virtual double Monotonic() const = 0;
};

// The device's clocks.
class SystemWallClock final : public WallClock {
public:
    int64_t Now() const override;
    double Monotonic() const override;
};

// The process's device clock; a run that hands in no clock reads this one.
const WallClock& SystemClock();

// A clock moved by its owner only. The in-process services read it from their own threads, so
// it is kept in one atomic count of nanoseconds.
class SimulatedWallClock final : public WallClock {
public:
    explicit SimulatedWallClock(int64_t unixSeconds) : nanos_(unixSeconds * kNanos) {}
    int64_t Now() const override;
    double Monotonic() const override;
    // A frame's time (whole nanoseconds, so the sum of many frames is the same on every run).
    void Advance(double seconds);
    // Over a gap between two sessions.
    void Jump(int64_t seconds) { nanos_ += seconds * kNanos; }
    void Set(int64_t unixSeconds) { nanos_ = unixSeconds * kNanos; }

private:
    static constexpr int64_t kNanos = 1000000000;
    std::atomic<int64_t> nanos_;
};

// Countdown texts: "01d03h", "02h05m07s", "05m07s".
std::string FormatTimer(int days, int hours, int min, int sec);
std::string FormatTimer(int hours, int min, int sec);
inline void SetFormattedTimer(std::string& textField, int days, int hours, int min, int sec) {
    textField = FormatTimer(days, hours, min, sec);
}
inline void SetFormattedTimer(std::string& textField, int hours, int min, int sec) {
    textField = FormatTimer(hours, min, sec);
}

}  // namespace engine
