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
    static_cast<KeptFields&>(p) = s;
    return p;
}

namespace {

bool numberInRange(double x) {
    return std::isfinite(x) && std::fabs(x) <= static_cast<double>(FLT_MAX);
}
bool readingInRange(Hundredths r) { return r >= Hundredths{} && r <= kLatestReading; }

}  // namespace

std::optional<std::string> snapshotProblem(const StateSnapshot& snapshot) {
    if (snapshot.unitsSign < -1 || snapshot.unitsSign > 1)
        return "the unit system is not -1, 0 or 1";
    if (!numberInRange(snapshot.raceMinutes))
        return "the session length in minutes is out of range";
    if (snapshot.raceLength < -kLongestSession || snapshot.raceLength > kLongestSession) {
        return "the session length is out of range";
    }
    if (!numberInRange(snapshot.trackLength)) return "the track length is out of range";
    if (!snapshot.modeTag.empty() && !isFormatName(snapshot.modeTag)) {
        return "the format entered last is not race, pract or split";
    }
    if (snapshot.clockRunning != 0 && snapshot.clockRunning != 1)
        return "the clock flag is not 0 or 1";
    for (int i = 1; i <= 5; ++i) {
        const std::string& name = snapshot.carName[i];
        if (name.size() > kLongestName || name.find('\0') != std::string::npos) {
            return "identifier " + std::to_string(i) + " is too long or holds a NUL";
        }
    }
    if (!snapshot.carName[0].empty()) return "identifier 0 is not empty";
    if (snapshot.intervalsPerLap != 0 &&
        (snapshot.intervalsPerLap < 2 || snapshot.intervalsPerLap > 9)) {
        return "the interval count is not 0 or 2 to 9";
    }
    for (int k = 0; k <= 3; ++k) {
        if (snapshot.splitLineCount[k] < 0 || snapshot.splitLineCount[k] > kMostRows ||
            (k == 0 && snapshot.splitLineCount[k] != 0)) {
            return "a split line count is out of range";
        }
    }
    for (int i = 0; i <= 5; ++i) {
        if (!readingInRange(snapshot.lapStart[i]) ||
            (i == 0 && snapshot.lapStart[i] != Hundredths{})) {
            return "a split lap start is out of range";
        }
        if (snapshot.intervalCount[i] < 0 || snapshot.intervalCount[i] > 9 ||
            (i == 0 && snapshot.intervalCount[i] != 0)) {
            return "a split interval count is out of range";
        }
    }
    if (snapshot.maxLapsPractice < 0 || snapshot.maxLapsPractice > kMostRows)
        return "the lap rows are out of range";
    if (snapshot.maxLapsSplit < 0 || snapshot.maxLapsSplit > kMostRows)
        return "the split rows are out of range";
    if (!readingInRange(snapshot.greenFlagTime)) return "the green flag reading is out of range";
    if (snapshot.raceEndTime < -kLongestSession ||
        snapshot.raceEndTime > kLatestReading + kLongestSession) {
        return "the session end reading is out of range";
    }
    return std::nullopt;
}

std::optional<std::string> restoreSnapshot(const StateSnapshot& snapshot, SessionState& s) {
    if (auto problem = snapshotProblem(snapshot)) return problem;
    static_cast<KeptFields&>(s) = snapshot;
    return std::nullopt;
}

namespace {

// One field: its name, how its values are written and how they are read back (false when a
// value does not read).
struct Field {
    const char* name;
    std::function<std::string(const StateSnapshot&)> write;
    std::function<bool(const std::vector<journal::Token>&, StateSnapshot&)> read;
};

template <typename Int>
bool readInt(const journal::Token& t, Int& out) {
    if (t.quoted) return false;
    auto v = journal::parseInteger(t.text);
    if (!v || *v < std::numeric_limits<Int>::min() || *v > std::numeric_limits<Int>::max())
        return false;
    out = static_cast<Int>(*v);
    return true;
}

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

bool readDouble(const journal::Token& t, double& out) {
    if (t.quoted) return false;
    auto v = journal::parseDouble(t.text);
    if (!v) return false;
    out = *v;
    return true;
}

template <typename T>
Field scalar(const char* name, T KeptFields::*member) {
    return {name,
            [member](const StateSnapshot& p) {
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
                if (v.size() != a.size() - 1) return false;
                for (std::size_t i = 1; i < a.size(); ++i) {
                    if constexpr (std::is_same_v<typename Array::value_type, std::string>) {
                        if (!v[i - 1].quoted) return false;
                        a[i] = v[i - 1].text;
                    } else if (!readInt(v[i - 1], a[i])) {
                        return false;
                    }
                }
                return true;
            }};
}

const std::vector<Field>& fields() {
    static const std::vector<Field> all = {
        scalar("units", &KeptFields::unitsSign),
        scalar("race-minutes", &KeptFields::raceMinutes),
        scalar("race-seconds", &KeptFields::raceLength),
        scalar("track-length", &KeptFields::trackLength),
        {"mode", [](const StateSnapshot& p) { return journal::quote(p.modeTag); },
         [](const std::vector<journal::Token>& v, StateSnapshot& p) {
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
    for (const Field& f : fields()) lines.push_back(std::string(f.name) + " " + f.write(snapshot));
    return lines;
}

SnapshotRead readSnapshotLines(const std::vector<std::string_view>& lines) {
    const auto& all = fields();
    std::vector<bool> seen(all.size(), false);
    StateSnapshot p;
    for (std::string_view line : lines) {
        auto tokens = journal::tokenize(line);
        if (!tokens || tokens->empty() || (*tokens)[0].quoted)
            return {std::nullopt, "a setting line does not read"};
        const std::string name = (*tokens)[0].text;
        std::size_t i = 0;
        while (i < all.size() && name != all[i].name) ++i;
        if (i == all.size()) return {std::nullopt, "unknown setting " + name.substr(0, 40)};
        if (seen[i]) return {std::nullopt, "setting " + name + " is given twice"};
        seen[i] = true;
        tokens->erase(tokens->begin());
        if (!all[i].read(*tokens, p)) return {std::nullopt, "setting " + name + " does not read"};
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!seen[i]) return {std::nullopt, std::string("setting ") + all[i].name + " is missing"};
    }
    if (auto problem = snapshotProblem(p)) return {std::nullopt, *problem};
    return {p, {}};
}

}  // namespace tvx
