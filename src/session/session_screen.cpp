#include "session/session_screen.h"

#include <algorithm>
#include <string>

#include "core/characters.h"
#include "core/time_text.h"
#include "session/timing_screen.h"

namespace tvx {

const char* const kStatusLine =
    "  ELAPSED TIME =          TIME REMAINING =          LAPS REMAINING =         ";

namespace {
// The most laps the laps-remaining field shows as a figure.
constexpr long long kMostLapsShown = 999999;

// Pads a row-24 figure to its field, so a shorter figure never leaves a digit of the previous
// one behind.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// Writes a row-24 figure padded to its field; the cursor stays just after the figure itself.
void writeFigure(Console& con, int column, const std::string& text, std::size_t width) {
    con.writeAt(24, column, padded(text, width));
    con.moveCursor(24, column + static_cast<int>(text.size()));
}

// A notice joins the waiting ones, unless it says again what the last of them says (a problem
// told at every try): false then.
bool queueNotice(Context& ctx, std::string text) {
    std::deque<std::string>& waiting = ctx.notices.waiting;
    if (!waiting.empty() && waiting.back() == text) return false;
    waiting.push_back(std::move(text));
    return true;
}

// The first notice waiting, written over row 24 up to the laps-remaining figure, which stays:
// it is drawn only when a lap is.
void writeNotice(Context& ctx) {
    ctx.con.writeAt(24, 1, fittedTo(ctx.notices.waiting.front(), kLapsLeftColumn - 1));
    ctx.statusCovered = true;
}

// Whether a notice is in view on row 24 at `now`: the first waiting until its time is up, then
// the next. Once none is left the labels come back (the figures follow at once), with the
// listener's mark in the blanks before the first label, so every figure stays readable.
bool noticeInView(Context& ctx, Hundredths now) {
    Context::Notices& notices = ctx.notices;
    while (!notices.waiting.empty()) {
        if (!notices.since) notices.since = now;
        if (now - *notices.since < kNoticeShownFor) {
            writeNotice(ctx);
            return true;
        }
        notices.waiting.pop_front();
        notices.since.reset();
    }
    if (ctx.statusCovered) {
        ctx.con.writeAt(
            24, 1,
            std::string_view(kStatusLine).substr(0, static_cast<std::size_t>(kLapsLeftColumn - 1)));
        ctx.statusCovered = false;
    }
    if (std::string_view mark = ctx.events->statusMark(); !mark.empty())
        ctx.con.writeAt(24, 1, mark.substr(0, 2));
    return false;
}

// A GCC and Clang extension: exact products of a reading difference and a lap count.
__extension__ typedef __int128 Wide;
Wide floorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

std::string statusTimeText(Seconds seconds) {
    return timeText(std::min(seconds, std::chrono::floor<Seconds>(kLongestSession)), 0);
}

void clearTimingTables(SessionState& s, int lapCountStart) {
    s.firstLapStart = Hundredths{};
    for (int i = 1; i <= 5; ++i) {
        s.timerStart[i] = Hundredths{};
        s.crossTime[i] = Hundredths{};
        s.lastTime[i] = Hundredths{};
        s.lapCount[i] = lapCountStart;
        s.nextRow[i] = 5;
        s.lastTimeText[i].clear();
        s.historyLine[i].clear();
        s.behindWaiting[i] = Hundredths{};
    }
}

void startSession(Context& ctx, FormatId format, int lapCountStart) {
    SessionState& s = ctx.state;
    s.sessionFormat = format;
    s.clockRunning = 1;
    s.greenFlagTime = ctx.clock();
    s.lastTickTime = ctx.clock();
    s.raceEndTime = s.greenFlagTime + s.raceLength;
    clearTimingTables(s, lapCountStart);
    s.timing.clear();
    s.record = {};
    ctx.events->sessionStarted(ctx);
}

void drawStatusLine(Console& con) { con.writeAt(24, 1, kStatusLine); }

void showNotice(Context& ctx, std::string text) {
    Context::Notices& notices = ctx.notices;
    if (!queueNotice(ctx, std::move(text)) || notices.waiting.size() > 1 ||
        ctx.state.clockRunning <= 0)
        return;
    const int row = ctx.con.cursorRow(), column = ctx.con.cursorColumn();
    notices.since = ctx.clock();
    writeNotice(ctx);
    ctx.con.moveCursor(row, column);
}

Hundredths statusDueAfter(Hundredths lastTick) {
    return std::chrono::floor<Seconds>(lastTick) + Seconds{1} + Hundredths{1};
}

bool statusDue(const SessionState& state, Hundredths now) {
    return state.clockRunning > 0 && now >= statusDueAfter(state.lastTickTime);
}

void refreshStatusLine(Context& ctx) {
    SessionState& s = ctx.state;
    Hundredths now = ctx.clock();
    if (std::optional<std::string> notice = ctx.events->takeNotice())
        queueNotice(ctx, std::move(*notice));
    if (noticeInView(ctx, now)) {
        s.lastTickTime = now;  // the figures come back with the labels once it is gone
        return;
    }
    const Seconds elapsed = std::chrono::floor<Seconds>(now - s.greenFlagTime);
    s.elapsedText = statusTimeText(elapsed);
    writeFigure(ctx.con, kElapsedColumn, s.elapsedText, kTimeFieldWidth);
    s.lastTickTime = now;
    if (s.raceLength != Hundredths{}) {
        const Seconds remaining = std::chrono::floor<Seconds>(s.raceLength) - elapsed;
        writeFigure(ctx.con, kRemainingColumn,
                    remaining > Seconds{} ? statusTimeText(remaining) : " 0:00", kTimeFieldWidth);
    }
}

std::optional<std::string> lapsRemainingText(Hundredths endTime, Hundredths reading,
                                             Hundredths firstStart, int completedLaps) {
    // INT((end - reading) / (span / laps)) + 1, exactly, in 128 bits: a difference of two
    // readings is below 2^64 and a lap count below 2^31, so no product can overflow.
    const Wide span = static_cast<Wide>(reading.count()) - firstStart.count();
    if (completedLaps <= 0 || span <= 0) return std::nullopt;
    const Wide laps =
        floorDiv((static_cast<Wide>(endTime.count()) - reading.count()) * completedLaps, span) + 1;
    if (laps < 0) return std::string(" 0");
    if (laps > kMostLapsShown) return ">" + std::to_string(kMostLapsShown);
    const std::string digits = std::to_string(static_cast<long long>(laps));
    return laps < 10 ? " " + digits : digits;
}

std::optional<std::string> runningLapsRemaining(const SessionState& s) {
    return lapsRemainingText(s.raceEndTime, s.timerStart[1], s.firstLapStart, s.lapCount[1]);
}

void drawLapsRemaining(Context& ctx, const std::string& text) {
    ctx.state.savedCursorRow = ctx.con.cursorRow();
    int column = ctx.con.cursorColumn();
    ctx.con.writeAt(24, kLapsLeftColumn, padded(text, kLapsFieldWidth));
    ctx.con.moveCursor(ctx.state.savedCursorRow, column);
}

void drawLapsRemainingNow(Context& ctx) {
    const SessionState& s = ctx.state;
    if (s.lapCount[1] <= 0 || s.raceLength == Hundredths{}) {
        drawLapsRemaining(ctx, "");
    } else if (auto laps = runningLapsRemaining(s)) {
        drawLapsRemaining(ctx, *laps);
    }
}

std::string lapNumberText(int lap) {
    std::string digits = std::to_string(lap);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    return digits;
}

std::string lapEntryText(int lap, const std::string& time) {
    // From lap 1000 on the number takes one of the two blanks, so the time stays at character 6.
    return lapNumberText(lap) + (lap <= 999 ? "  " : " ") + time + " ";
}

Hundredths nextColumnTickDue(const SessionState& s, int columns) {
    Hundredths next = kForever;
    if (s.clockRunning > 0) next = statusDueAfter(s.lastTickTime);
    for (int k = 1; k <= columns; ++k) {
        if (s.timerStart[k] != Hundredths{})
            next = std::min(next, statusDueAfter(s.lastCarTick[k]));
    }
    return next;
}

TimingScreen::Pass columnTickPass(Context& ctx, const TimingScreen& screen, int columns,
                                  std::function<void(int)> refreshColumn) {
    auto shown = [&screen, columns] { return screen.ownSession() ? columns : 0; };
    return {[&ctx, shown, refreshColumn = std::move(refreshColumn)] {
                const SessionState& s = ctx.state;
                if (statusDue(s, ctx.clock())) refreshStatusLine(ctx);
                for (int k = 1; k <= shown(); ++k) {
                    if (s.timerStart[k] != Hundredths{} &&
                        ctx.clock() >= statusDueAfter(s.lastCarTick[k]))
                        refreshColumn(k);
                }
            },
            [&ctx, shown] { return nextColumnTickDue(ctx.state, shown()); }};
}

Hundredths nextSecondOf(Hundredths start, Hundredths now) {
    return start + std::chrono::floor<Seconds>(now - start) + Seconds{1};
}

}  // namespace tvx
