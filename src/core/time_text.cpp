#include "core/time_text.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

namespace tvx {

std::string timeText(Hundredths duration, int decimals) {
    using namespace std::chrono;
    const Minutes minutes = floor<Minutes>(duration);
    const hh_mm_ss<Hundredths> rest(duration - minutes);  // under a minute, never negative
    const std::int64_t m = minutes.count();
    std::string text = m < 1 ? " 0" : (m < 10 ? " " : "") + std::to_string(m);
    const auto seconds = rest.seconds().count();
    text += ':';
    text += static_cast<char>('0' + seconds / 10);
    text += static_cast<char>('0' + seconds % 10);
    if (decimals >= 1) {
        text += '.';
        text += static_cast<char>('0' + rest.subseconds().count() / 10);
    }
    return text;
}

std::string runningTimerText(Hundredths duration) { return timeText(duration, 0) + ".0"; }

Hundredths lapLineSeconds(std::string_view line) {
    std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) return {};
    // Minutes: the digits just before the colon.
    std::int64_t minutes = 0, scale = 1;
    std::size_t i = colon;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(line[i - 1]))) {
        minutes += (line[i - 1] - '0') * scale;
        scale *= 10;
        --i;
        if (scale > 1'000'000'000) break;
    }
    // Seconds: digits, then at most two decimals, after the colon.
    std::size_t j = colon + 1;
    std::int64_t seconds = 0;
    bool any = false;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])) && j < colon + 4) {
        seconds = seconds * 10 + (line[j] - '0');
        any = true;
        ++j;
    }
    std::int64_t fraction = 0;
    if (j < line.size() && line[j] == '.') {
        ++j;
        std::int64_t weight = 10;
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) {
            if (weight > 0) fraction += (line[j] - '0') * weight;
            weight /= 10;
            any = true;
            ++j;
        }
    }
    if (!any && scale == 1) return {};
    return Minutes{minutes} + Seconds{seconds} + Hundredths{fraction};
}

namespace {
// The reading to the nearest second, a half second up.
Seconds roundedSeconds(Hundredths reading) {
    return std::chrono::floor<Seconds>(reading + Hundredths{50});
}
}  // namespace

std::string dateTextOf(CalendarDate start, Hundredths reading) {
    using namespace std::chrono;
    sys_days d = sys_days{year{start.year} / month{static_cast<unsigned>(start.month)} /
                          day{static_cast<unsigned>(start.day)}} +
                 floor<days>(roundedSeconds(reading));
    year_month_day ymd{d};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%04d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
    return buf;
}

std::string clockTextOf(Hundredths reading) {
    using namespace std::chrono;
    const Seconds s = roundedSeconds(reading);
    const hh_mm_ss<Seconds> time(s - floor<days>(s));  // the time of its day
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld",
                  static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return buf;
}

std::string clockTenthsTextOf(Hundredths reading) {
    using namespace std::chrono;
    const Hundredths ofDay = reading - floor<days>(reading);
    const hh_mm_ss<Hundredths> time(ofDay < Hundredths{} ? Hundredths{} : ofDay);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%lld",
                  static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count() / 10));
    return buf;
}

}  // namespace tvx
