#include "core/host_clock.h"

#include <time.h>

namespace tvx {

HostClock::HostClock(ElapsedSource elapsed, WallSource wall) : elapsed_(elapsed) {
    timespec now = wall();
    startElapsed_ = elapsed_();
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const std::int64_t secondsOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    startMicros_ = secondsOfDay * 1000000 + now.tv_nsec / 1000;
    startDate_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::chrono::microseconds HostClock::micros() const {
    return std::chrono::microseconds{startMicros_ + (elapsed_() - startElapsed_) / 1000};
}

std::int64_t HostClock::elapsedNanos() {
    timespec t{};
#ifdef CLOCK_BOOTTIME
    clock_gettime(CLOCK_BOOTTIME, &t);
#else
    clock_gettime(CLOCK_MONOTONIC, &t);
#endif
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec HostClock::wallTime() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

}  // namespace tvx
