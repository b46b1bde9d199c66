#include "replay/session_laps.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/clock_frame.h"
#include "session/correction_keys.h"
#include "session/corrections.h"

namespace tvx {

namespace {

std::string kartName(const SessionState& s, const SessionFormat& format, int column) {
    if (!format.kartNames.empty()) return std::string(format.kartNames[column]);
    if (!s.carName[column].empty()) return s.carName[column];
    return "Car " + std::to_string(column);
}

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
    std::vector<KartLaps> karts;
    for (int c : format.kartColumns) {
        const int laps = std::max(0, s.lapCount[c] - format.lapsInProgress);
        karts.push_back({kartName(s, format, c), laps});
    }
    return karts;
}

int totalLaps(const std::vector<KartLaps>& karts) {
    int total = 0;
    for (const KartLaps& k : karts) total += k.laps;
    return total;
}

void LapCollector::add(const SessionState& s, const LapEntry& entry) {
    const int c = entry.column;
    if (c < 1 || c >= static_cast<int>(intervals_.size())) return;
    const bool splits = format_.lapColumns == LapColumns::Split;
    if (splits && entry.behindSplit) {
        // The kart behind in the table crossed first: its latest lap gets the split now.
        for (auto r = rows_.rbegin(); r != rows_.rend(); ++r) {
            if (r->column != c + 2) continue;
            r->split = entry.behindSplit;
            break;
        }
    }
    if (entry.kind == LapEntry::Kind::Interval) {
        intervals_[c].push_back(entry.time);
        return;
    }
    rows_.push_back({kartName(s, format_, c), entry.lap, entry.time, entry.crossing,
                     splits ? entry.split : std::nullopt, std::move(intervals_[c]), c});
    intervals_[c].clear();
}

std::vector<LapRow> correctedLaps(SessionState state, const SessionFormat& format) {
    const TimingFormat timing = format.timing(state);
    struct Collect : SessionEvents {
        explicit Collect(const SessionFormat& f) : laps(f) {}
        void lapRecorded(const SessionState& s, const LapEntry& e) override { laps.add(s, e); }
        LapCollector laps;
    } collect(format);
    recordAgain(state, timing, &collect);
    std::vector<LapRow> rows = collect.laps.rows();
    // Each kart's laps with their status, made once.
    std::map<int, std::vector<LapStretch>> lapsOfKart;
    for (LapRow& r : rows) {
        const int kart = keyOfColumn(timing, r.column);
        auto [at, made] = lapsOfKart.try_emplace(kart);
        if (made) at->second = lapsOf(state.record.karts[kart], timing.intervals);
        const std::vector<LapStretch>& laps = at->second;
        if (r.lap >= 1 && r.lap <= static_cast<int>(laps.size()))
            r.status = laps[static_cast<std::size_t>(r.lap) - 1].status;
    }
    return rows;
}

std::string lapsCsv(const std::vector<LapRow>& rows, const SessionFormat& format,
                    CalendarDate origin, Hundredths start, int intervals) {
    const bool splits = format.lapColumns == LapColumns::Split;
    const bool withIntervals = format.lapColumns == LapColumns::Intervals;
    std::string out = "format,kart,lap,lap time (s),crossing";
    if (splits) out += ",split (s)";
    if (withIntervals) {
        for (int i = 1; i <= intervals; ++i) out += ",interval " + std::to_string(i) + " (s)";
    }
    out += ",status\r\n";
    const bool withDate = std::any_of(rows.begin(), rows.end(), [&](const LapRow& r) {
        return dayOf(r.crossing) != dayOf(start);
    });
    const std::string word(format.word);
    for (const LapRow& r : rows) {
        out += word + "," + field(r.kart) + "," + std::to_string(r.lap) + "," +
               secondsText(r.lapTime) + "," + crossingText(r.crossing, origin, withDate);
        if (splits) out += "," + (r.split ? secondsText(*r.split) : std::string());
        if (withIntervals) {
            for (int i = 0; i < intervals; ++i) {
                out += ",";
                if (static_cast<std::size_t>(i) < r.intervals.size())
                    out += secondsText(r.intervals[i]);
            }
        }
        out += std::string(",") + lapStatusWord(r.status) + "\r\n";
    }
    return out;
}

}  // namespace tvx
