#include "live/live_json.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <numeric>

#include "core/clock_frame.h"
#include "core/time_text.h"
#include "race/stint_panel.h"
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

json lapsJson(const SessionKart& kart, std::size_t fromLap) {
    json laps = json::array();
    for (std::size_t i = fromLap; i < kart.laps.size(); ++i) {
        const SessionLap& lap = kart.laps[i];
        json row = {{"lap", lap.lap},
                    {"time", lap.time.count()},
                    {"text", lapText(lap.time)},
                    {"crossing", lap.crossing.count()},
                    {"status", lapStatusWord(lap.status)}};
        if (lap.split) row["split"] = lap.split->count();
        if (!lap.intervals.empty()) {
            json intervals = json::array();
            for (const LapInterval& part : lap.intervals) intervals.push_back(part.time.count());
            row["intervals"] = intervals;
        }
        laps.push_back(std::move(row));
    }
    return laps;
}

// A kart's own figures: all of its JSON but the laps.
json kartFigures(const SessionKart& kart) {
    json k = {{"kart", kart.number}, {"name", kart.name}, {"count", kart.laps.size()}};
    k["role"] = kart.role.empty() ? json(nullptr) : json(std::string(kart.role));
    k["splits"] = kart.splits;  // its laps carry the gap behind the kart ahead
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

// A duration or reading of a rule: null when the rule is not in force.
json ruleJson(Hundredths h) { return h == Hundredths{} ? json(nullptr) : json(h.count()); }

json teamRulesJson(const TeamRules& r) {
    return {{"drivers", r.drivers},
            {"longestStint", ruleJson(r.longestStint)},
            {"shortestStint", ruleJson(r.shortestStint)},
            {"shortestStop", ruleJson(r.shortestStop)},
            {"compulsoryStops", r.compulsoryStops == 0 ? json(nullptr) : json(r.compulsoryStops)},
            {"minDriving", ruleJson(r.minDriving)},
            {"maxDriving", ruleJson(r.maxDriving)},
            {"closedAtStart", ruleJson(r.closedAtStart)},
            {"closedAtEnd", ruleJson(r.closedAtEnd)}};
}

// One warning of the stint panel while it lasts: from `from` until `until` (null: until the
// next change of the session), with the panel's text as it begins (the stint limit's counts
// down to `until`).
json warningJson(const char* word, bool StintStatus::*flag, Hundredths from,
                 std::optional<Hundredths> until) {
    StintStatus only;
    only.*flag = true;
    if (until) only.stintLimitIn = *until - from;
    return {{"warning", word},
            {"text", stintWarningText(only)},
            {"from", from.count()},
            {"until", until ? json(until->count()) : json(nullptr)}};
}

// The warnings the stint panel shows from the status at reading `at` on, while no key comes:
// each as the stretch of readings it holds for, so that a page running the clock turns them on
// and off at the readings the screen does. Those over by `at` are left out; the panel's order.
json warningsJson(const TeamRules& r, const StintStatus& st, Hundredths at, Hundredths greenFlag,
                  Hundredths raceEnd) {
    const Hundredths zero{};
    const Hundredths since = at - (st.inPits ? st.pitTime : st.stintTime);
    json list = json::array();
    const auto add = [&](const char* word, bool StintStatus::*flag, Hundredths from,
                         std::optional<Hundredths> until) {
        if (!until || *until > at) list.push_back(warningJson(word, flag, from, until));
    };
    if (st.inPits && r.shortestStop != zero)
        add("stopTooShort", &StintStatus::stopTooShort, since, since + r.shortestStop);
    if (!st.inPits && stintLimited(r, since, raceEnd)) {
        const Hundredths limit = since + r.longestStint;
        add("stintOver", &StintStatus::stintOver, limit, std::nullopt);
        add("stintLimitNear", &StintStatus::stintLimitNear, std::max(since, limit - kStintWarning),
            limit);
    }
    if (r.closedAtStart != zero)
        add("pitLaneClosed", &StintStatus::pitLaneClosed, greenFlag, greenFlag + r.closedAtStart);
    if (r.closedAtEnd != zero && raceEnd != zero)
        add("pitLaneClosed", &StintStatus::pitLaneClosed, raceEnd - r.closedAtEnd, std::nullopt);
    return list;
}

json optionalReading(const std::optional<Hundredths>& h) {
    return h ? json(h->count()) : json(nullptr);
}

// The own kart's JSON with its stint figures at reading `at`.
json ownKartAt(const LiveSession& s, Hundredths at) {
    if (s.ownKart == 0) return nullptr;
    json own = {
        {"kart", s.ownKart},
        {"lapStart", s.ownLapStart != Hundredths{} ? json(s.ownLapStart.count()) : json(nullptr)},
        {"rules", nullptr},
        {"stint", nullptr},
        {"warnings", json::array()},
        {"stints", json::array()},
        {"drivers", json::array()}};
    if (!s.stintsShown) return own;
    const TeamRules& r = s.teamRules;
    own["rules"] = teamRulesJson(r);
    if (!s.clockStarted) return own;
    const Hundredths raceEnd = s.length != Hundredths{} ? s.end : Hundredths{};
    // Once the own kart has taken the chequered flag, its figures stand as at the flag.
    at = stintsReading(at, s.flag);
    const StintStatus st = stintStatus(r, s.greenFlag, raceEnd, s.stops, at, s.flag);
    const std::vector<Stint> stints = stintsOf(r, s.greenFlag, s.stops, at);
    if (stints.empty()) return own;
    own["stint"] = {{"at", at.count()},
                    {"inPits", st.inPits},
                    {"driver", st.driver},
                    {"driverNext", st.inPits ? driverGoingOut(st, s.pitDriverChosen) : 0},
                    {"number", st.stint},
                    {"since", (at - (st.inPits ? st.pitTime : st.stintTime)).count()},
                    {"stintTime", st.stintTime.count()},
                    {"pitTime", st.pitTime.count()},
                    {"stopsMade", st.stopsMade},
                    {"stopsRequired", st.stopsRequired},
                    {"nextStopBy", optionalReading(st.nextStopBy)},
                    {"fitStint", optionalReading(st.fitStint)},
                    {"stintsLeft", st.stintsLeft},
                    {"flag", optionalReading(st.flag)},
                    {"warning", nullptr}};
    if (const std::string warning = stintWarningText(st); !warning.empty())
        own["stint"]["warning"] = warning;
    if (!st.flag) own["warnings"] = warningsJson(r, st, at, s.greenFlag, raceEnd);
    for (const Stint& stint : stints) {
        own["stints"].push_back({{"stint", stint.number},
                                 {"driver", stint.driver},
                                 {"start", stint.start.count()},
                                 {"end", stint.end.count()},
                                 {"running", stint.running},
                                 {"pitTime", stint.pitTime.count()},
                                 {"shortStop", stint.shortStop}});
    }
    for (const DriverTotal& d : driverTotals(r, stints)) {
        own["drivers"].push_back({{"driver", d.driver},
                                  {"name", d.name},
                                  {"driving", d.driving.count()},
                                  {"stints", d.stints},
                                  {"shortOfMinimum", d.shortOfMinimum.count()},
                                  {"overMaximum", d.overMaximum}});
    }
    return own;
}

}  // namespace

// The figures at the journal's latest reading; a page runs the clocks on from there.
json ownKartJson(const LiveSession& s) { return ownKartAt(s, s.lastReading); }

json listingJson(const LiveListing& l) {
    json j = {
        {"id", l.id}, {"format", l.format}, {"started", startedText(l)}, {"state", stateWord(l)}};
    j["problem"] = l.problem.empty() ? json(nullptr) : json(l.problem);
    return j;
}

json sessionFields(const LiveSession& s) {
    json j = listingJson(s.listing);
    j["formatWord"] = s.formatWord;
    char origin[16];
    std::snprintf(origin, sizeof origin, "%04d-%02d-%02d", s.originYear, s.originMonth,
                  s.originDay);
    j["origin"] = origin;
    // The session clock runs while the timing program holds the session: the elapsed time
    // goes on from the green flag, as on its status line.
    const bool running = s.clockStarted && s.listing.inUse && !s.listing.finished;
    json clock = {
        {"start", s.start.count()}, {"last", s.lastReading.count()}, {"running", running}};
    clock["greenFlag"] = s.clockStarted ? json(s.greenFlag.count()) : json(nullptr);
    clock["length"] = s.length != Hundredths{} ? json(s.length.count()) : json(nullptr);
    clock["end"] = s.clockStarted && s.length != Hundredths{} ? json(s.end.count()) : json(nullptr);
    j["clock"] = clock;
    j["lapsRemaining"] = s.lapsRemaining ? json(*s.lapsRemaining) : json(nullptr);
    j["intervalsPerLap"] = s.intervalsPerLap;
    j["ownKart"] = ownKartJson(s);
    j["tornTail"] = s.tornTail;
    if (!s.problem.empty()) j["problem"] = s.problem;
    return j;
}

json kartJson(const LiveSession& s, std::size_t index, std::size_t fromLap) {
    const SessionKart& kart = s.karts.at(index);
    json k = kartFigures(kart);
    k["laps"] = lapsJson(kart, fromLap);
    return k;
}

json sessionJson(const LiveSession& s) {
    json j = sessionFields(s);
    json karts = json::array();
    for (std::size_t i = 0; i < s.karts.size(); ++i) karts.push_back(kartJson(s, i));
    j["karts"] = karts;
    return j;
}

std::optional<json> sessionChange(const LiveSession& before, const LiveSession& after) {
    if (before.karts.size() != after.karts.size()) return std::nullopt;
    json karts = json::array();
    for (std::size_t i = 0; i < after.karts.size(); ++i) {
        const SessionKart &was = before.karts[i], &is = after.karts[i];
        if (was.number != is.number) return std::nullopt;
        // The first lap that differs: a new lap is the one past the end, a correction may
        // reach further back.
        const std::size_t common = std::min(was.laps.size(), is.laps.size());
        std::size_t from = 0;
        while (from < common && was.laps[from] == is.laps[from]) ++from;
        if (from == was.laps.size() && from == is.laps.size() && was.name == is.name &&
            was.role == is.role)
            continue;
        json k = kartJson(after, i, from);
        k["from"] = from;
        karts.push_back(std::move(k));
    }
    json fields = sessionFields(after);
    if (karts.empty() && fields == sessionFields(before)) return std::nullopt;
    // The own kart's stints and drivers, together, only when a stop, a correction or the rules
    // changed them: otherwise those sent before, run on to this reading, read the same (and the
    // kart is where it was, on the track or in the pits, so a client runs them on alike).
    json& own = fields["ownKart"];
    if (own.is_object() && before.ownKart == after.ownKart) {
        const json ranOn = ownKartAt(before, after.lastReading);
        if (ranOn["stints"] == own["stints"] && ranOn["drivers"] == own["drivers"]) {
            own.erase("stints");
            own.erase("drivers");
        }
    }
    return json{{"status", std::move(fields)}, {"karts", std::move(karts)}};
}

namespace {

// The host's clock as a terminal, for the clock frame: its readings and nothing else.
class ClockOnly : public Terminal {
public:
    explicit ClockOnly(const HostClock& host) : host_(host) {}
    Hundredths clock() override { return host_.hundredths(); }
    CalendarDate startDate() override { return host_.startDate(); }
    std::optional<KeyText> waitKey(Hundredths) override { return std::nullopt; }
    void show(const Page&) override {}

private:
    const HostClock& host_;
};

}  // namespace

Hundredths LiveClock::now(CalendarDate origin, Hundredths lastReading,
                          std::int64_t writtenMicros) const {
    ClockOnly host(host_);
    ClockFrame frame(host);
    if (!frame.rebase(origin)) return Hundredths{};
    const Hundredths here = frame.clock();
    if (writtenMicros <= 0) return here;
    const timespec wall = wall_();
    const std::int64_t wallMicros =
        static_cast<std::int64_t>(wall.tv_sec) * 1'000'000 + wall.tv_nsec / 1000;
    // This clock's reading when the journal was written, against the reading it holds.
    const Hundredths then = here - Hundredths{(wallMicros - writtenMicros) / 10'000};
    constexpr std::int64_t kQuarterHour = 90'000;
    const std::int64_t apart = (lastReading - then).count();
    const std::int64_t quarters =
        (apart + (apart < 0 ? -kQuarterHour / 2 : kQuarterHour / 2)) / kQuarterHour;
    return here + Hundredths{quarters * kQuarterHour};
}

}  // namespace tvx
