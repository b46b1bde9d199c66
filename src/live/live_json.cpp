#include "live/live_json.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <numeric>

#include "core/time_text.h"
#include "session/corrections.h"

namespace tvx {

namespace {

using nlohmann::json;

std::string startedText(const LiveListing& l) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", l.year, l.month, l.day, l.hour,
                  l.minute, l.second);
    return buf;
}

// The state a viewer reads of a session: being timed now, finished, or left unfinished by a
// run that was lost.
std::string stateWord(const LiveListing& l) {
    if (l.finished) return "finished";
    return l.inUse ? "timing" : "unfinished";
}

std::string lapText(Hundredths h) {
    std::string text = timeText(h, 1);
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? text : text.substr(first);
}

json kartJson(const SessionKart& kart) {
    json laps = json::array();
    for (const SessionLap& lap : kart.laps) {
        json row = {{"lap", lap.lap},
                    {"time", lap.time.count()},
                    {"text", lapText(lap.time)},
                    {"crossing", lap.crossing.count()},
                    {"status", lapStatusWord(lap.status)}};
        if (lap.split) row["split"] = lap.split->count();
        if (!lap.intervals.empty()) {
            json intervals = json::array();
            for (const LapInterval& i : lap.intervals) intervals.push_back(i.time.count());
            row["intervals"] = intervals;
        }
        laps.push_back(std::move(row));
    }
    json k = {
        {"kart", kart.number}, {"name", kart.name}, {"laps", laps}, {"count", kart.laps.size()}};
    k["role"] = kart.role.empty() ? json(nullptr) : json(std::string(kart.role));
    k["last"] = k["best"] = k["bestLap"] = k["average"] = nullptr;
    if (kart.laps.empty()) return k;
    const SessionLap& last = kart.laps.back();
    k["last"] = {{"lap", last.lap}, {"time", last.time.count()}, {"text", lapText(last.time)}};
    if (last.split) k["last"]["split"] = last.split->count();
    // The best and the average of the laps that measure the pace, as the reports have them.
    const SessionLap* best = nullptr;
    Hundredths total{};
    long long counting = 0;
    for (const SessionLap& lap : kart.laps) {
        if (!lap.counts()) continue;
        if (!best || lap.time < best->time) best = &lap;
        total += lap.time;
        ++counting;
    }
    if (!best) return k;
    const Hundredths average{total.count() / counting};
    k["best"] = {{"lap", best->lap}, {"time", best->time.count()}, {"text", lapText(best->time)}};
    k["bestLap"] = best->lap;
    k["average"] = {{"time", average.count()}, {"text", lapText(average)}};
    return k;
}

}  // namespace

json listingJson(const LiveListing& l) {
    json j = {
        {"id", l.id}, {"format", l.format}, {"started", startedText(l)}, {"state", stateWord(l)}};
    j["problem"] = l.problem.empty() ? json(nullptr) : json(l.problem);
    return j;
}

json sessionJson(const LiveSession& s, Hundredths now) {
    json j = listingJson(s.listing);
    j["formatWord"] = s.formatWord;
    char origin[16];
    std::snprintf(origin, sizeof origin, "%04d-%02d-%02d", s.originYear, s.originMonth,
                  s.originDay);
    j["origin"] = origin;
    // The session clock runs while the timing program holds the session: the elapsed time
    // goes on from the green flag, as on its status line.
    const bool running = s.clockStarted && s.listing.inUse && !s.listing.finished;
    json clock = {{"now", now.count()},
                  {"start", s.start.count()},
                  {"last", s.lastReading.count()},
                  {"running", running}};
    clock["greenFlag"] = s.clockStarted ? json(s.greenFlag.count()) : json(nullptr);
    clock["length"] = s.length != Hundredths{} ? json(s.length.count()) : json(nullptr);
    clock["end"] = s.clockStarted && s.length != Hundredths{} ? json(s.end.count()) : json(nullptr);
    j["clock"] = clock;
    j["lapsRemaining"] = s.lapsRemaining ? json(*s.lapsRemaining) : json(nullptr);
    j["intervalsPerLap"] = s.intervalsPerLap;
    json karts = json::array();
    for (const SessionKart& kart : s.karts) karts.push_back(kartJson(kart));
    j["karts"] = karts;
    j["tornTail"] = s.tornTail;
    if (!s.problem.empty()) j["problem"] = s.problem;
    return j;
}

Hundredths readingNow(int originYear, int originMonth, int originDay) {
    // A journal that could not be read has no date: its clock stands at 0.
    if (originYear < 1970 || originYear > 9999 || originMonth < 1 || originMonth > 12 ||
        originDay < 1 || originDay > 31)
        return Hundredths{};
    std::tm midnight{};
    midnight.tm_year = originYear - 1900;
    midnight.tm_mon = originMonth - 1;
    midnight.tm_mday = originDay;
    midnight.tm_isdst = -1;
    const std::time_t start = std::mktime(&midnight);
    if (start == static_cast<std::time_t>(-1)) return Hundredths{};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Hundredths{(static_cast<std::int64_t>(now.tv_sec) - start) * 100 +
                      now.tv_nsec / 10'000'000};
}

}  // namespace tvx
