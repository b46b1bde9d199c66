#include "replay/session_laps.h"

#include <algorithm>
#include <cstdio>

#include "core/clock_frame.h"
#include "session/corrections.h"

namespace tvx {

namespace {

// Seconds to the hundredth, with a decimal point in every locale.
std::string secondsText(Hundredths h) {
    const bool negative = h < Hundredths{};
    if (negative) h = -h;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", negative ? "-" : "",
                  static_cast<long long>(h.count() / 100), static_cast<long long>(h.count() % 100));
    return buf;
}

std::chrono::days dayOf(Hundredths reading) {
    return std::chrono::floor<std::chrono::days>(reading);
}

std::string crossingText(Hundredths reading, CalendarDate origin, bool withDate) {
    const auto day = dayOf(reading);
    const std::chrono::hh_mm_ss<Hundredths> time(reading - day);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%02lld",
                  static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return withDate ? dateText(addDays(origin, static_cast<long>(day.count()))) + " " + buf
                    : std::string(buf);
}

// One CSV field: quoted when it holds a comma, a quote or a line end, its quotes doubled.
std::string field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::vector<KartLaps> kartLaps(const SessionState& s, const SessionFormat& format) {
    const LapShape& shape = format.laps();
    const TimingFormat timing = shape.timing(s);
    std::vector<KartLaps> karts;
    for (int k = 1; k <= timing.karts && k < 6; ++k) {
        const int laps = std::max(
            0, s.lapCount[static_cast<std::size_t>(timing.column[static_cast<std::size_t>(k)])] -
                   format.lapsInProgress);
        karts.push_back({kartName(s, shape, k), laps});
    }
    return karts;
}

int totalLaps(const std::vector<KartLaps>& karts) {
    int total = 0;
    for (const KartLaps& k : karts) total += k.laps;
    return total;
}

std::string lapsCsv(const LapModel& laps, const SessionFormat& format, CalendarDate origin,
                    Hundredths start) {
    const bool splits = laps.columns == LapColumns::Split;
    const bool withIntervals = laps.columns == LapColumns::Intervals;
    std::string out = "format,kart,name,lap,lap time (s),crossing";
    if (splits) out += ",split (s)";
    if (withIntervals) {
        for (int i = 1; i <= laps.intervals; ++i) out += ",interval " + std::to_string(i) + " (s)";
    }
    out += ",status";
    // A race with the team's rules or a stop: the own kart's driver and stint on its rows.
    const LapStints* stints = laps.stints ? &*laps.stints : nullptr;
    if (stints) out += ",driver,stint";
    out += "\r\n";
    bool withDate = false;
    for (const SessionKart& k : laps.karts) {
        for (const SessionLap& l : k.laps) withDate = withDate || dayOf(l.crossing) != dayOf(start);
    }
    const std::string word(format.word);
    for (const auto& [kart, index] : laps.order) {
        const SessionKart& k = laps.karts[kart];
        const SessionLap& r = k.laps[index];
        out += word + "," + std::to_string(k.number) + "," + field(k.name) + "," +
               std::to_string(r.lap) + "," + secondsText(r.time) + "," +
               crossingText(r.crossing, origin, withDate);
        if (splits) out += "," + (r.split ? secondsText(*r.split) : std::string());
        if (withIntervals) {
            for (int i = 0; i < laps.intervals; ++i) {
                out += ",";
                if (static_cast<std::size_t>(i) < r.intervals.size())
                    out += secondsText(r.intervals[static_cast<std::size_t>(i)].time);
            }
        }
        out += std::string(",") + lapStatusWord(r.status);
        if (stints) {
            out += ",";
            if (r.stint != 0)
                out += field(stints->driverName(r.driver)) + "," + std::to_string(r.stint);
            else out += ",";
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace tvx
