// The clocks of a run: paced (real time, or time running F times faster)
// and virtual (waits take no time but advance it).
//
// All of them tell civil time without a time zone, in milliseconds since
// 1970-01-01 00:00, as the DOS clock of the machine would show it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Machine.h"

namespace platform {

// Civil time in ms for a calendar day and time of day. Precondition: a valid date.
std::int64_t CivilMs(int year, int month, int day, int hour = 0, int minute = 0);
// The local civil time now.
std::int64_t CivilNowMs();
// True for a date that exists in the Gregorian calendar.
bool ValidDate(int year, int month, int day);

// Time that starts at `start` and runs `speed` times as fast as real time
// (speed > 0). Sleep waits speed times less than it is asked.
class PacedClock final : public Clock {
  public:
    PacedClock(std::int64_t start, double speed);
    std::int64_t Now() override;
    void Sleep(std::uint32_t ms) override;
    double Speed() const override { return speed_; }
    void Hold() override;
    void Release() override;

  private:
    std::int64_t start_;
    double speed_;
    // Monotonic time when the clock was made, moved on by the time it was held.
    std::int64_t originNs_;
    std::int64_t heldAtNs_ = -1;  // monotonic time of Hold, -1 when running
};

// Time that stands still except for Sleep, which advances it at once.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(std::int64_t start) : now_(start) {}
    std::int64_t Now() override { return now_; }
    void Sleep(std::uint32_t ms) override { now_ += ms; }
    // Moves the time forward to t (never back).
    void AdvanceTo(std::int64_t t) {
        if (t > now_) now_ = t;
    }

  private:
    std::int64_t now_;
};

// speed 0 gives a virtual clock, anything above a paced one.
std::unique_ptr<Clock> MakeClock(std::int64_t start, double speed);

}  // namespace platform
