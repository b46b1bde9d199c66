#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "session/context.h"
#include "session/timing_screen.h"

namespace tvx {

// What the three timing screens share: the session start, the status line on row 24,
// the laps-remaining figure, the stored lap lines and the timing of their refreshes.

// The status line of row 24 (77 characters), and the columns of its three figures.
extern const char* const kStatusLine;
constexpr int kElapsedColumn = 18, kRemainingColumn = 44, kLapsLeftColumn = 71;
// The widths of the figures' fields: each stops short of the next label or at the line's end
// (columns 18..25, 44..51, 71..77), and a shorter figure is padded to its field.
constexpr std::size_t kTimeFieldWidth = 8, kLapsFieldWidth = 7;
// The longest session whose time remaining fits its field (99999:59); the session-length
// question takes no longer one, either way from zero.
constexpr Hundredths kLongestSession = Minutes{100000} - Hundredths{1};

// An elapsed or remaining time of whole seconds as row 24 shows it: the time text of 0
// decimals, held at 99999:59 so that it never leaves its field.
std::string statusTimeText(Seconds seconds);

// Starts a session of `format`: clock running, green flag and end time from the clock, every
// column's timers, counts, rows and stored lines emptied. `lapCountStart` is 0 (race, practice)
// or 1 (split).
void startSession(Context& ctx, FormatId format, int lapCountStart);
// What a session start empties: every column's timers, counts, rows and stored lines, and
// the start of column 1's first lap (the clock and the record of presses stay).
void clearTimingTables(SessionState& state, int lapCountStart);

void drawStatusLine(Console& con);  // the labels at row 24, column 1, no line end
// How long a notice stays on row 24, in place of the labels and the time figures (the laps
// remaining stay), before the next notice or the figures come back.
constexpr Hundredths kNoticeShownFor = Seconds{5};
// A notice for row 24: in view at once when no other is, else after those before it; the
// notices the listener gives (SessionEvents::takeNotice) come the same way.
void showNotice(Context& ctx, std::string text);
// The first reading at which the once-a-second status refresh is due after `lastTick`
// (the clock must read more than INT(lastTick) + 1 seconds).
Hundredths statusDueAfter(Hundredths lastTick);
bool statusDue(const SessionState& state, Hundredths now);
// Draws the elapsed and remaining time (padded to their fields) and stamps lastTickTime.
void refreshStatusLine(Context& ctx);

// Laps remaining from column 1's average lap: INT((end - reading) / average) + 1 as its text
// (" 0" below 0, a blank before one digit, ">999999" above what the field holds), computed
// exactly for any readings and lap count. Nothing when the average is zero (two marks in one
// clock tick): the figure then stays as it was.
std::optional<std::string> lapsRemainingText(Hundredths endTime, Hundredths reading,
                                             Hundredths firstStart, int completedLaps);
// The figure as the race and practice screens show it: kart 1's completed laps measured from
// its running lap's start.
std::optional<std::string> runningLapsRemaining(const SessionState& state);
// Writes the figure at row 24, column 71, padded to its field, keeping the cursor.
void drawLapsRemaining(Context& ctx, const std::string& text);
// The figure as column 1's laps give it, drawn at once (a screen drawn anew, a correction):
// blank before its first lap or without a session length; left as it is when its laps give
// no average.
void drawLapsRemainingNow(Context& ctx);

// The lap number field of a stored lap line (three characters, right-aligned; wider only from
// lap 1000 on) and the whole 13-character line: number, blanks, time text, a blank. The time
// always starts at character 6.
std::string lapNumberText(int lap);
std::string lapEntryText(int lap, const std::string& timeText);

// The earliest reading at which a screen with once-a-second column ticks must redraw: the
// status tick and the tick of every one of columns 1..columns whose timer runs.
Hundredths nextColumnTickDue(const SessionState& state, int columns);

// The pass of a screen with once-a-second column ticks: the status line when due, and the
// timer of every one of columns 1..columns that runs and is due, drawn by `refreshColumn`. Only
// a session of the screen's own format has its columns drawn.
TimingScreen::Pass columnTickPass(Context& ctx, const TimingScreen& screen, int columns,
                                  std::function<void(int)> refreshColumn);

// The next reading at which a running timer begun at `start` shows a new whole second.
Hundredths nextSecondOf(Hundredths start, Hundredths now);

}  // namespace tvx
