// The one way game code reads the wall clock. The game asks the server clock when it is known
// and the device's UTC clock otherwise; a test sets a manual time and moves it a day forward.
#pragma once

#include <cstdint>
#include <functional>

namespace qb {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Unix seconds.
    virtual int64_t Now() const = 0;
};

// The device's UTC clock, or a server clock handed in by the online services.
class DeviceTimeSource : public TimeSource {
public:
    int64_t Now() const override;
    // When set and answering above 0, the server's time wins over the device's.
    std::function<int64_t()> serverTime;
    // The device's clock (default: the system's UTC clock); the game hands in its one wall clock,
    // tests move it.
    std::function<int64_t()> deviceClock;
};

class ManualTimeSource : public TimeSource {
public:
    explicit ManualTimeSource(int64_t now = 1700000000) : now_(now) {}
    int64_t Now() const override { return now_; }
    void Set(int64_t now) { now_ = now; }
    void Advance(int64_t seconds) { now_ += seconds; }

private:
    int64_t now_;
};

}  // namespace qb
