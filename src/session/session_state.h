#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/types.h"
#include "session/corrections.h"

namespace tvx {

// The one record of settings, session clock, exit flags and per-column tables, shared by the
// three formats. Column i means: race 1 leader, 2 leader-to-racer split, 3 racer,
// 4 racer-to-follower split, 5 follower; practice kart 1..5; split kart 1..3.
// Index 0 of every array is unused. Clock readings are the time since the midnight of the day
// of start-up (0 = not set); every reading and duration is in whole hundredths (Hundredths).
struct SessionState {
    template <typename T>
    using Columns = std::array<T, 6>;

    // --- settings and shell ---
    double raceMinutes = 45;  // session length in minutes as entered (any number)
    Hundredths raceLength =
        Minutes{45};         // session length; 0 = no limit (no remaining time, no laps left)
    double trackLength = 0;  // miles (English) or kilometres (metric); 0 = not entered
    int unitsSign = 0;       // 1 metric (km, kph), -1 English (miles, mph); fixed once chosen
    std::string modeTag;     // "race", "pract" or "split": format entered last; empty = none
    int quitConfirmed = 0;   // 1 once the operator confirmed quitting

    // --- session clock and exit flags ---
    int clockRunning = 0;        // 1 once any session clock was started this run; never reset
    Hundredths greenFlagTime{};  // reading when the session clock started (the green flag)
    Hundredths lastTickTime{};   // reading of the last once-a-second status refresh
    Hundredths raceEndTime{};    // greenFlagTime + raceLength: the end of the session
    Hundredths firstLapStart{};  // reading at which column 1 began its first timed lap; 0 = not yet
    std::string elapsedText;     // elapsed whole seconds as last drawn on row 24
    int exitRequested = 0;       // practice and split loops end when 1 or more
    int raceExitFlag = 0;        // race loop ends when 1 or more
    int maxLapsPractice =
        0;                 // largest lapCount[1..5] at the last exit key: race/practice report rows
    int maxLapsSplit = 0;  // largest splitLineCount[1..3] at the last exit key: split report rows

    // --- per-column tables (race and practice: entries per column; split: see each field) ---
    Columns<int>
        lapCount{};  // race/practice: entries recorded; split: lap in progress (completed + 1)
    Columns<Hundredths>
        timerStart{};  // reading at which the running lap (split, interval) timer began; 0 = none
    Columns<Hundredths> crossTime{};      // reading of the latest crossing marked for the column
    Columns<Hundredths> lastTime{};       // duration of the last completed lap (split, interval)
    Columns<std::string> lastTimeText{};  // timeText(lastTime, 1)
    // historyLine[i][n]: the display line of entry n of column i, exactly as drawn; grows as
    // entries come (no fixed capacity). Index 0 of each column is unused.
    Columns<std::vector<std::string>> historyLine{};
    Columns<int> nextRow{0, 5, 4,
                         5, 4, 5};  // screen row of the column's next entry (its running timer)
    Columns<Hundredths>
        lastCarTick{};  // practice/split: reading of the column's last timer redraw; never reset
    Columns<int> slotColumn{0, 6, 21, 37, 53, 69};  // race/practice: screen column of the time text
    std::array<int, 4> splitColumn{0, 6, 30, 60};   // split: column anchor of kart 1..3
    Columns<std::string> carName{};  // identifiers; cut to eight characters when a layout is drawn

    // --- split format ---
    int intervalsPerLap = 0;              // 2..9 once entered; 0 = never entered
    std::array<int, 4> splitLineCount{};  // lines recorded for kart k (index of its latest line)
    Columns<Hundredths>
        lapStart{};  // reading at which kart k's current lap began (slots 1..5 reset)
    Columns<int>
        intervalCount{};  // intervals completed in kart k's current lap, 0..intervalsPerLap

    // --- race format ---
    Columns<Hundredths> behindWaiting{};  // split slots 2, 4: reading of the kart behind's
                                          // crossing that came before the kart ahead's; 0 = none

    // --- corrections (every format) ---
    std::vector<TimingEvent> timing;  // the session's presses and corrections, as taken
    TimingRecord record;              // their fold: the corrected crossings of every kart

    // --- scratch ---
    int savedCursorRow = 0;  // cursor row kept while row 24 is written

    // Entry n of column i, or the empty text where nothing is stored.
    const std::string& history(int i, int n) const;
    // Stores entry n of column i, growing the column as needed.
    void setHistory(int i, int n, std::string line);
};

}  // namespace tvx
