#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"
#include "session/corrections.h"
#include "session/stints.h"

namespace tvx {

// A timing format; the tables hold at most one format's session at a time.
enum class FormatId { Race, Practice, Split };

// The settings and the fields that a session start leaves as they were and that a later report
// or mark still reads: what a session's journal keeps in its header, so that a replay can
// restore them before it feeds the session's keys. Each has one line in the journal's list of
// kept fields (store/state_snapshot.cpp), and a test fails while one has none.
struct KeptFields {
    template <typename T>
    using Columns = std::array<T, 6>;

    int unitsSign = 0;        // 1 metric (km, kph), -1 English (miles, mph); fixed once chosen
    double raceMinutes = 45;  // session length in minutes as entered (any number)
    Hundredths raceLength =
        Minutes{45};         // session length; 0 = no limit (no remaining time, no laps left)
    double trackLength = 0;  // miles (English) or kilometres (metric); 0 = not entered
    std::string modeTag;     // the format entered last, by its journal name; empty = none
    int clockRunning = 0;    // 1 once any session clock was started this run; never reset
    Columns<std::string> carName{};  // identifiers; cut to eight characters when a layout is drawn
    int intervalsPerLap = 0;         // split: 2..9 once entered; 0 = never entered
    std::array<int, 4> splitLineCount{};  // split: lines recorded for kart k (its latest line)
    Columns<Hundredths>
        lapStart{};  // split: reading at which kart k's current lap began (slots 1..5 reset)
    Columns<int>
        intervalCount{};  // split: intervals completed in kart k's current lap, 0..intervalsPerLap
    int maxLapsPractice =
        0;                 // largest lapCount[1..5] at the last exit key: race/practice report rows
    int maxLapsSplit = 0;  // largest splitLineCount[1..3] at the last exit key: split report rows
    Hundredths greenFlagTime{};  // reading when the session clock started (the green flag)
    Hundredths raceEndTime{};    // greenFlagTime + raceLength: the end of the session
    TeamRules teamRules;         // race: the endurance rules of the own kart's team; none set

    // The end of a session with a length, once its clock started; zero otherwise.
    Hundredths raceEnd() const {
        return raceLength != Hundredths{} && greenFlagTime != Hundredths{} ? raceEndTime
                                                                           : Hundredths{};
    }

    bool operator==(const KeptFields&) const = default;
};

// The one record of settings, session clock, exit flags and per-column tables, shared by the
// three formats (the kept fields above, and those below). Column i means: race 1 leader, 2
// leader-to-racer split, 3 racer, 4 racer-to-follower split, 5 follower; practice kart 1..5; split
// kart 1..3. Index 0 of every array is unused. Clock readings are the time since the midnight of
// the day of start-up (0 = not set); every reading and duration is in whole hundredths
// (Hundredths).
struct SessionState : KeptFields {
    // --- shell ---
    int quitConfirmed = 0;  // 1 once the operator confirmed quitting

    // --- session clock and exit flags ---
    Hundredths lastTickTime{};   // reading of the last once-a-second status refresh
    Hundredths firstLapStart{};  // reading at which column 1 began its first timed lap; 0 = not yet
    std::string elapsedText;     // elapsed whole seconds as last drawn on row 24
    // The format of the session in the tables: set by its start, empty before the first. Not
    // journaled: a replay runs the session's start again and so sets it again.
    std::optional<FormatId> sessionFormat;
    int exitRequested = 0;  // 1 once F10 has left a timing screen, 0 while one runs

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

    // --- race format ---
    Columns<Hundredths> behindWaiting{};  // split slots 2, 4: reading of the kart behind's
                                          // crossing that came before the kart ahead's; 0 = none

    // --- race format, endurance ---
    int pitDriverChosen = 0;  // the driver's digit typed while the own kart is in; 0 = the plan's

    // --- corrections (every format) ---
    std::vector<TimingEvent> timing;  // the session's presses and corrections, as taken
    TimingRecord record;              // their fold: the corrected crossings of every kart

    // --- scratch ---
    int savedCursorRow = 0;  // cursor row kept while row 24 is written

    // Two states are not compared: the kept fields' comparison would leave the rest out.
    bool operator==(const SessionState&) const = delete;

    // Entry n of column i, or the empty text where nothing is stored.
    const std::string& history(int i, int n) const;
    // Stores entry n of column i, growing the column as needed.
    void setHistory(int i, int n, std::string line);
};

}  // namespace tvx
