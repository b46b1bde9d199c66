/*
 * Moves the kept part of a session state into a StateSnapshot and back, and turns a snapshot into
 * named text lines and back. The text side runs off one table, fields(), whose entries pair a name
 * with a writer and a reader, so both directions share the same names and value layout. Reading
 * fills a default snapshot line by line and ends in checkSnapshot, the range check that
 * restoreSnapshot also makes before it touches the live state. A failure on either path gives an
 * error and no partly filled result.
 */
#include "store/state_snapshot.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

#include "store/format_names.h"
#include "store/journal_text.h"

namespace tvx {

using namespace snapshot_limits;

StateSnapshot snapshotOf(const SessionState& s) {
    StateSnapshot p;
    // Assigning through the KeptFields base takes just that part of the state; whatever else
    // SessionState holds is left behind.
    static_cast<KeptFields&>(p) = s;
    return p;
}

namespace {

// isfinite refuses NaN and the infinities. The bound is that of a float although the value is a
// double, so a finite 1e39 is refused too.
bool numberInRange(double x) {
    return std::isfinite(x) && std::fabs(x) <= static_cast<double>(FLT_MAX);
}
// Both ends are included: 0 up to 400 days, which is 3,456,000,000 hundredths.
bool readingInRange(Hundredths r) { return r >= Hundredths{} && r <= kLatestReading; }

}  // namespace

// Stops at the first bad value, so the order of the checks decides which message the caller sees
// when several values are bad.
Status checkSnapshot(const StateSnapshot& snapshot) {
    const auto outOfRange = [](std::string what) -> Status {
        return Error{Fault::SettingOutOfRange, {}, std::move(what)};
    };
    if (snapshot.unitsSign < -1 || snapshot.unitsSign > 1)
        return outOfRange("the unit system is not -1, 0 or 1");
    if (!numberInRange(snapshot.raceMinutes))
        return outOfRange("the session length in minutes is out of range");
    // A negative length is valid here, down to the same size as the longest positive one.
    if (snapshot.raceLength < -kLongestSession || snapshot.raceLength > kLongestSession) {
        return outOfRange("the session length is out of range");
    }
    if (!numberInRange(snapshot.trackLength)) return outOfRange("the track length is out of range");
    // An empty tag passes without being looked up as a format name.
    if (!snapshot.modeTag.empty() && !isFormatName(snapshot.modeTag)) {
        return outOfRange("the format entered last is not race, pract or split");
    }
    if (snapshot.clockRunning != 0 && snapshot.clockRunning != 1)
        return outOfRange("the clock flag is not 0 or 1");
    // The length is counted in bytes, not characters. A NUL has to be refused because tokenize
    // takes no quoted text that decodes to one, so such a name could be written but not read back.
    for (int i = 1; i <= 5; ++i) {
        const std::string& name = snapshot.carName[i];
        if (name.size() > kLongestName || name.find('\0') != std::string::npos) {
            return outOfRange("identifier " + std::to_string(i) + " is too long or holds a NUL");
        }
    }
    // Element 0 of the array fields is not written by columns(), so it must hold its empty value
    // or a round trip through text would lose it. The k == 0 and i == 0 tests below keep the same
    // rule.
    if (!snapshot.carName[0].empty()) return outOfRange("identifier 0 is not empty");
    // 0 stands outside the range 2 to 9 and is valid; 1 is not.
    if (snapshot.intervalsPerLap != 0 &&
        (snapshot.intervalsPerLap < 2 || snapshot.intervalsPerLap > 9)) {
        return outOfRange("the interval count is not 0 or 2 to 9");
    }
    for (int k = 0; k <= 3; ++k) {
        if (snapshot.splitLineCount[k] < 0 || snapshot.splitLineCount[k] > kMostRows ||
            (k == 0 && snapshot.splitLineCount[k] != 0)) {
            return outOfRange("a split line count is out of range");
        }
    }
    for (int i = 0; i <= 5; ++i) {
        if (!readingInRange(snapshot.lapStart[i]) ||
            (i == 0 && snapshot.lapStart[i] != Hundredths{})) {
            return outOfRange("a split lap start is out of range");
        }
        if (snapshot.intervalCount[i] < 0 || snapshot.intervalCount[i] > 9 ||
            (i == 0 && snapshot.intervalCount[i] != 0)) {
            return outOfRange("a split interval count is out of range");
        }
    }
    if (snapshot.maxLapsPractice < 0 || snapshot.maxLapsPractice > kMostRows)
        return outOfRange("the lap rows are out of range");
    if (snapshot.maxLapsSplit < 0 || snapshot.maxLapsSplit > kMostRows)
        return outOfRange("the split rows are out of range");
    if (!readingInRange(snapshot.greenFlagTime))
        return outOfRange("the green flag reading is out of range");
    // The bounds are the sums of the extremes allowed for greenFlagTime and raceLength: 0 minus
    // the longest session up to the latest reading plus the longest session.
    if (snapshot.raceEndTime < -kLongestSession ||
        snapshot.raceEndTime > kLatestReading + kLongestSession) {
        return outOfRange("the session end reading is out of range");
    }
    const TeamRules& team = snapshot.teamRules;
    if (team.drivers.size() > TeamRules::kMaxDrivers) return outOfRange("more than 8 drivers");
    for (const std::string& name : team.drivers) {
        if (name.size() > kLongestName || name.find('\0') != std::string::npos)
            return outOfRange("a driver's name is too long or holds a NUL");
    }
    if (team.compulsoryStops < 0 || team.compulsoryStops > kMostStops)
        return outOfRange("the compulsory stops are out of range");
    // Unlike raceLength, these durations may not be negative; zero and the longest session itself
    // both pass.
    for (Hundredths d : {team.longestStint, team.shortestStint, team.shortestStop, team.minDriving,
                         team.maxDriving, team.closedAtStart, team.closedAtEnd}) {
        if (d < Hundredths{} || d > kLongestSession)
            return outOfRange("a team rule is out of range");
    }
    return {};
}

// The check comes before the assignment, which is what leaves the state untouched on failure. On
// success just the KeptFields part is overwritten.
Status restoreSnapshot(const StateSnapshot& snapshot, SessionState& s) {
    if (Status valid = checkSnapshot(snapshot); !valid) return valid;
    static_cast<KeptFields&>(s) = snapshot;
    return {};
}

namespace {

// One field: its name, how its values are written and how they are read back (false when a
// value does not read).
struct Field {
    // Must be a bare word without blanks, since it is written unquoted and read back as the line's
    // first token. keptFieldNames hands out views of this text, so it must outlive them; string
    // literals do.
    const char* name;
    // Gives the values alone; snapshotLines puts the name and one blank in front.
    std::function<std::string(const StateSnapshot&)> write;
    // Gets the tokens after the name. It may have changed part of the snapshot when it returns
    // false, so the caller must then drop that snapshot.
    std::function<bool(const std::vector<journal::Token>&, StateSnapshot&)> read;
    // A field added later: written only when it holds something, and missing in the journals
    // written before it (or without it), where it keeps its default.
    std::function<bool(const StateSnapshot&)> present = nullptr;
};

// parseInteger yields 64 bits, so the value is compared with the limits of the target before the
// cast: for a 32-bit int, 2147483648 is refused instead of wrapping. Quoted digits are not a
// number.
template <typename Int>
bool readInt(const journal::Token& t, Int& out) {
    if (t.quoted) return false;
    auto v = journal::parseInteger(t.text);
    if (!v || *v < std::numeric_limits<Int>::min() || *v > std::numeric_limits<Int>::max())
        return false;
    out = static_cast<Int>(*v);
    return true;
}

// Being no template, this overload wins for a duration. It reads the bare count through the
// template above, then wraps it; whether the duration makes sense is left to checkSnapshot.
bool readInt(const journal::Token& t, Hundredths& out) {
    Hundredths::rep count = 0;
    if (!readInt(t, count)) return false;
    out = Hundredths{count};
    return true;
}

// A whole number or a duration (its hundredths) as the journal writes it.
template <typename Int>
std::string integerText(Int n) {
    return std::to_string(n);
}
std::string integerText(Hundredths h) { return std::to_string(h.count()); }

// parseDouble lets through finite values, which may still exceed the float bound that
// checkSnapshot sets.
bool readDouble(const journal::Token& t, double& out) {
    if (t.quoted) return false;
    auto v = journal::parseDouble(t.text);
    if (!v) return false;
    out = *v;
    return true;
}

// Builds the entry for a field with one value. The member pointer names a KeptFields member and is
// applied to a StateSnapshot, which derives from it; the type T picks the conversions at compile
// time.
template <typename T>
Field scalar(const char* name, T KeptFields::*member) {
    return {name,
            [member](const StateSnapshot& p) {
                // Doubles go through doubleText so that they read back exactly.
                if constexpr (std::is_same_v<T, double>) return journal::doubleText(p.*member);
                else return integerText(p.*member);
            },
            [member](const std::vector<journal::Token>& v, StateSnapshot& p) {
                if (v.size() != 1) return false;
                if constexpr (std::is_same_v<T, double>) return readDouble(v[0], p.*member);
                else return readInt(v[0], p.*member);
            }};
}

// Elements 1..N of an array field, blank-separated.
template <typename Array>
Field columns(const char* name, Array KeptFields::*member) {
    // The array's own size sets the number of values: an array of 6 elements writes elements 1 to
    // 5 and expects 5 tokens back.
    return {name,
            [member](const StateSnapshot& p) {
                std::string out;
                const auto& a = p.*member;
                for (std::size_t i = 1; i < a.size(); ++i) {
                    if (i > 1) out += ' ';
                    if constexpr (std::is_same_v<typename Array::value_type, std::string>)
                        out += journal::quote(a[i]);
                    else out += integerText(a[i]);
                }
                return out;
            },
            [member](const std::vector<journal::Token>& v, StateSnapshot& p) {
                auto& a = p.*member;
                // The values carry no labels, so a missing or extra one would shift the rest; the
                // count must match exactly.
                if (v.size() != a.size() - 1) return false;
                for (std::size_t i = 1; i < a.size(); ++i) {
                    if constexpr (std::is_same_v<typename Array::value_type, std::string>) {
                        // Names must be quoted. An empty name is then still a token, \"\", and
                        // keeps its place in the row.
                        if (!v[i - 1].quoted) return false;
                        a[i] = v[i - 1].text;
                    } else if (!readInt(v[i - 1], a[i])) {
                        return false;
                    }
                }
                return true;
            }};
}

// The team's rules: the eight durations in hundredths (the compulsory stops a count), then the
// drivers' names in their planned order.
Field teamRules() {
    using R = TeamRules;
    // The order here is the order in the line, for writer and reader alike. Position is all that
    // tells one duration from another, so a reordering would make existing journals read with
    // their values swapped.
    static constexpr Hundredths R::*kDurations[] = {
        &R::longestStint, &R::shortestStint, &R::shortestStop, &R::minDriving,
        &R::maxDriving,   &R::closedAtStart, &R::closedAtEnd};
    return {"team",
            [](const StateSnapshot& p) {
                const R& r = p.teamRules;
                std::string out = std::to_string(r.compulsoryStops);
                for (auto d : kDurations) out += ' ' + integerText(r.*d);
                for (const std::string& name : r.drivers) out += ' ' + journal::quote(name);
                return out;
            },
            [](const std::vector<journal::Token>& v, StateSnapshot& p) {
                // One count and seven durations make 8 numbers: tokens 0 to 7. Drivers' names
                // start at token 8, and there may be none.
                constexpr std::size_t kNumbers = 1 + std::size(kDurations);
                // Filled apart from the snapshot and moved in at the end, so a line that fails
                // leaves p.teamRules as it was.
                R r;
                // The size test must come first: it guards v[0] here and v[i + 1] in the loop,
                // which goes up to v[7].
                if (v.size() < kNumbers || !readInt(v[0], r.compulsoryStops)) return false;
                for (std::size_t i = 0; i < std::size(kDurations); ++i) {
                    if (!readInt(v[i + 1], r.*kDurations[i])) return false;
                }
                // The number of names is not limited here; checkSnapshot refuses more than
                // kMaxDrivers.
                for (std::size_t i = kNumbers; i < v.size(); ++i) {
                    if (!v[i].quoted) return false;
                    r.drivers.push_back(v[i].text);
                }
                p.teamRules = std::move(r);
                return true;
            },
            [](const StateSnapshot& p) { return p.teamRules.any(); }};
}

// Built once, on the first call. The order is that of the written lines and of keptFieldNames,
// while the reader takes lines in any order. An entry without `present` is required on reading, so
// a new field without it would make older journals fail as incomplete.
const std::vector<Field>& fields() {
    static const std::vector<Field> all = {
        scalar("units", &KeptFields::unitsSign),
        scalar("race-minutes", &KeptFields::raceMinutes),
        scalar("race-seconds", &KeptFields::raceLength),
        scalar("track-length", &KeptFields::trackLength),
        {"mode", [](const StateSnapshot& p) { return journal::quote(p.modeTag); },
         [](const std::vector<journal::Token>& v, StateSnapshot& p) {
             // An empty tag is written as \"\", so one quoted token is expected even then.
             if (v.size() != 1 || !v[0].quoted) return false;
             p.modeTag = v[0].text;
             return true;
         }},
        scalar("clock-running", &KeptFields::clockRunning),
        columns("car-names", &KeptFields::carName),
        scalar("intervals", &KeptFields::intervalsPerLap),
        columns("split-lines", &KeptFields::splitLineCount),
        columns("lap-start", &KeptFields::lapStart),
        columns("interval-count", &KeptFields::intervalCount),
        scalar("max-laps-practice", &KeptFields::maxLapsPractice),
        scalar("max-laps-split", &KeptFields::maxLapsSplit),
        scalar("green-flag", &KeptFields::greenFlagTime),
        scalar("race-end", &KeptFields::raceEndTime),
        teamRules(),
    };
    return all;
}

}  // namespace

std::vector<std::string_view> keptFieldNames() {
    std::vector<std::string_view> names;
    for (const Field& f : fields()) names.emplace_back(f.name);
    return names;
}

std::vector<std::string> snapshotLines(const StateSnapshot& snapshot) {
    std::vector<std::string> lines;
    for (const Field& f : fields()) {
        // Entries without `present` are written even at their default value; the team line is left
        // out when teamRules.any() is false.
        if (f.present && !f.present(snapshot)) continue;
        lines.push_back(std::string(f.name) + " " + f.write(snapshot));
    }
    return lines;
}

Result<StateSnapshot> readSnapshotLines(const std::vector<std::string_view>& lines) {
    const auto unreadable = [](std::string what) {
        return Error{Fault::Unreadable, {}, std::move(what)};
    };
    const auto& all = fields();
    // Runs parallel to the table: seen[i] belongs to all[i], and serves both the duplicate test
    // and the final search for missing fields.
    std::vector<bool> seen(all.size(), false);
    StateSnapshot p;
    for (std::string_view line : lines) {
        auto tokens = journal::tokenize(line);
        // The empty test guards the access to the first token. A quoted word is not taken as a
        // name.
        if (!tokens || tokens->empty() || (*tokens)[0].quoted)
            return unreadable("a setting line does not read");
        // A copy, because the erase below removes this token while the error message after it
        // still needs the name.
        const std::string name = (*tokens)[0].text;
        std::size_t i = 0;
        while (i < all.size() && name != all[i].name) ++i;
        // An unknown name can be of any length, so the message takes its first 40 bytes. Bare
        // words are ASCII, so the cut splits no character.
        if (i == all.size()) return unreadable("unknown setting " + name.substr(0, 40));
        if (seen[i]) return unreadable("setting " + name + " is given twice");
        seen[i] = true;
        // The readers expect the values from index 0.
        tokens->erase(tokens->begin());
        if (!all[i].read(*tokens, p)) return unreadable("setting " + name + " does not read");
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!seen[i] && !all[i].present)
            return unreadable(std::string("setting ") + all[i].name + " is missing");
    }
    // Ranges are checked once all lines are in, so an unreadable line is reported before an
    // out-of-range value, whatever their order.
    if (Status valid = checkSnapshot(p); !valid) return valid.error();
    return p;
}

}  // namespace tvx
