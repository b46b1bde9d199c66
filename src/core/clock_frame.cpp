#include "core/clock_frame.h"

#include <chrono>
#include <cstdio>

namespace tvx {

namespace {

std::chrono::year_month_day ymdOf(CalendarDate d) {
    return {std::chrono::year{d.year}, std::chrono::month{static_cast<unsigned>(d.month)},
            std::chrono::day{static_cast<unsigned>(d.day)}};
}

}  // namespace

bool isValidDate(CalendarDate d) {
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return false;
    return ymdOf(d).ok();
}

long daysBetween(CalendarDate from, CalendarDate to) {
    using std::chrono::sys_days;
    return static_cast<long>((sys_days{ymdOf(to)} - sys_days{ymdOf(from)}).count());
}

CalendarDate addDays(CalendarDate date, long days) {
    std::chrono::year_month_day ymd{std::chrono::sys_days{ymdOf(date)} + std::chrono::days{days}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string dateText(CalendarDate d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::optional<CalendarDate> parseDate(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    auto number = [&](std::size_t from, std::size_t count) {
        int v = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    CalendarDate d{number(0, 4), number(5, 2), number(8, 2)};
    if (!isValidDate(d)) return std::nullopt;
    return d;
}

bool ClockFrame::rebase(CalendarDate origin) {
    CalendarDate start = inner_.startDate();
    if (!isValidDate(origin) || !isValidDate(start)) return false;
    long days = daysBetween(origin, start);
    if (days < 0 || days > 400) return false;
    offset_ = days * kHundredthsPerDay;
    origin_ = origin;
    return true;
}

CalendarDate ClockFrame::startDate() { return origin_ ? *origin_ : inner_.startDate(); }

}  // namespace tvx
