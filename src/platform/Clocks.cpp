/*
 * Paced time is worked out from the monotonic clock, so setting the system's date does not make it
 * jump; the real-time clock is read only for the local civil time. Hold and Release work by moving
 * the origin from which Now measures.
 */
#include "platform/Clocks.h"

#include <time.h>

#include <cerrno>

#include "platform/CivilDate.h"

namespace platform {

namespace {

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

// A month outside 1 to 12 has 0 days, so no day passes.
bool ValidDate(int year, int month, int day) {
    return day >= 1 && day <= DaysInMonth(year, month);
}

std::int64_t CivilMs(int year, int month, int day, int hour, int minute) {
    const std::int64_t days = DaysFromCivil(year, month, day);
    return ((days * 24 + hour) * 60 + minute) * 60'000;
}

std::int64_t CivilNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return CivilMs(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min) +
           local.tm_sec * 1000 + ts.tv_nsec / 1'000'000;
}

PacedClock::PacedClock(std::int64_t start, double speed)
    : start_(start), speed_(speed), originNs_(MonotonicNs()) {}

std::int64_t PacedClock::Now() {
    const std::int64_t nowNs = heldAtNs_ >= 0 ? heldAtNs_ : MonotonicNs();
    // Measured from the origin at each call, so rounding never adds up.
    const double elapsedMs = static_cast<double>(nowNs - originNs_) / 1e6;
    return start_ + static_cast<std::int64_t>(elapsedMs * speed_);
}

void PacedClock::Sleep(std::uint32_t ms) {
    const double realNs = static_cast<double>(ms) * 1e6 / speed_;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(realNs / 1e9);
    ts.tv_nsec = static_cast<long>(realNs - static_cast<double>(ts.tv_sec) * 1e9);
    // An interrupted nanosleep leaves the remaining time in ts, so the loop waits only for the
    // rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void PacedClock::Hold() {
    // A second Hold keeps the first time.
    if (heldAtNs_ < 0) heldAtNs_ = MonotonicNs();
}

void PacedClock::Release() {
    if (heldAtNs_ < 0) return;
    // After a hold of 2 s the origin moves 2 s on, so Now continues from the held value.
    originNs_ += MonotonicNs() - heldAtNs_;
    heldAtNs_ = -1;
}

std::unique_ptr<Clock> MakeClock(std::int64_t start, double speed) {
    if (speed > 0.0) return std::make_unique<PacedClock>(start, speed);
    return std::make_unique<VirtualClock>(start);
}

}  // namespace platform
