#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>

#include "core/terminal.h"

namespace tvx {

// The host's clock for the terminal: the local time of day is read once, at construction, and
// from there on the clock runs on elapsed time that also counts the time the machine is
// suspended and never steps when the wall clock is set. Both sources can be replaced (tests).
//     HostClock clock;
//     clock.micros();  // microseconds since the midnight that began the day of construction
class HostClock {
public:
    using ElapsedSource = std::int64_t (*)();  // nanoseconds since a fixed moment
    using WallSource = timespec (*)();         // the wall clock (seconds since the epoch)

    explicit HostClock(ElapsedSource elapsed = elapsedNanos, WallSource wall = wallTime);

    // The time since the midnight that began the day of construction, to the microsecond; no
    // wrap at midnight.
    std::chrono::microseconds micros() const;
    // The same, cut to the hundredths the program counts in.
    Hundredths hundredths() const { return std::chrono::floor<Hundredths>(micros()); }
    CalendarDate startDate() const { return startDate_; }

    // CLOCK_BOOTTIME where the system has it (Linux), else CLOCK_MONOTONIC.
    static std::int64_t elapsedNanos();
    static timespec wallTime();

private:
    ElapsedSource elapsed_;
    std::int64_t startElapsed_ = 0;  // elapsed_ at construction
    std::int64_t startMicros_ = 0;   // microseconds since the local midnight at construction
    CalendarDate startDate_;
};

}  // namespace tvx
