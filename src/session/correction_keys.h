#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/context.h"
#include "session/timing_screen.h"

namespace tvx {

// How a timing screen records and draws, for the corrections: its kart keys, the table column
// of each, and the steps that rebuild its tables from the corrected record.
struct TimingFormat {
    int karts = 5;                                   // kart keys F1..F<karts>
    std::array<int, 6> column{0, 1, 2, 3, 4, 5};     // the table column of kart key k
    int intervals = 1;                               // crossings to a lap (split format: intervals)
    bool timingPoints = false;                       // the split format: a missed point is inserted
    std::function<void(SessionState&)> clear;        // empties the tables as a session start does
    std::function<void(Context&, int column)> mark;  // records a crossing at the clock
    std::function<void(Context&)> settle;  // after each crossing of a rebuild: the scroll's state
    std::function<void(Context&)> redraw;  // the table, timers and figures drawn anew
    // Visits the laps of a kart key's column that stand on the screen: the row of each, the
    // column of its mark, and the lap's number; and lap 0 for the row of the running timer.
    std::function<void(const SessionState&, int key,
                       const std::function<void(int row, int column, int lap)>&)>
        shownLaps;
};

// The tables of a timing screen made again from the corrected record: the record folded from
// the session's events, the tables emptied, and every crossing recorded again in the order
// they happened through the format's own mark step, on a console nobody sees. The stored
// lines then carry the marks of estimated and not-counting laps.
void rebuildTables(Context& ctx, const TimingFormat& format);
// The same from the record as it stands (no fold); the entries it stores are told to `events`
// (none: to nobody).
void recordAgain(SessionState& state, const TimingFormat& format, SessionEvents* events);
// The kart key of a table column, 0 for none.
int keyOfColumn(const TimingFormat& format, int column);

// Replaces the blank that ends a stored line with a mark (a blank mark leaves it).
void markLine(std::string& line, char mark);
// Whether a stored line's lap does not count.
bool lineNotCounting(const std::string& line);

// The correction keys of a timing screen: F6 "Undo" takes back the last mark (or correction)
// and says on row 24 what it took back; F8 "Fix" opens a short menu on the label line, row 25
// (row 24 keeps the session's figures), answered by one key: a kart's digit moves the last mark
// (the last as the menu opened) to that kart; S (I on the split screen), N and D, each followed
// by a kart's digit, split a lap of that kart (insert a missed timing point), make a lap count
// or not, or drop a lap's closing mark; F fixes the latest suspect lap, R redoes what was
// undone and says what, Esc leaves. After S, I, N or D and the kart, the correction stands at
// once on the kart's latest lap (or interval), and the menu then lets the operator choose
// another: Up and Down, or the lap's number typed; a split is into as many laps as the lap
// holds by the kart's median lap, a count typed after Enter (2 to 9). Enter leaves it as it
// stands, Esc takes it back. The menu closes by itself kMenuOpenFor after its last key,
// keeping what it shows. Every key is one the keyboard hands out and the journal keeps; the
// timing keys keep working while the menu shows.
class CorrectionKeys {
public:
    static constexpr Hundredths kMenuOpenFor = Seconds{15};

    CorrectionKeys(Context& ctx, TimingFormat format) : ctx_(ctx), format_(std::move(format)) {}
    ~CorrectionKeys() = default;
    CorrectionKeys(const CorrectionKeys&) = delete;
    CorrectionKeys& operator=(const CorrectionKeys&) = delete;

    // A kart key: its crossing at the clock, as pressed.
    HandlerResult press(int kart);
    HandlerResult undo();      // F6
    HandlerResult openMenu();  // F8
    // The tables made again from the record and drawn anew, as after a correction, when the
    // record changed in a way a press alone does not draw (a pit lap's mark).
    void redrawAll();
    // Every pass of the screen's loop: the menu's keys read and acted on, or, while it is shut,
    // any other key thrown away.
    void eachPass();
    // The screen's pass with eachPass first.
    TimingScreen::Pass around(TimingScreen::Pass pass);
    bool menuOpen() const { return menu_ != Menu::Closed; }
    // Marks the suspect laps of a kart (every kart: 0) that stand on the screen with "?",
    // and takes the mark off a lap no longer suspect.
    void showSuspects(int kart = 0);
    const TimingFormat& format() const { return format_; }

    // The label texts of F6 and F8.
    static constexpr const char* kUndoLabel = "Undo";
    static constexpr const char* kFixLabel = "Fix";

private:
    enum class Menu { Closed, Main, Kart, Lap, Count };
    // What S (I), N and D correct: a stretch of a kart's crossings, chosen by the operator.
    enum class Choice { Split, NotCounting, Drop };
    void apply(TimingEvent event);
    void show(Menu menu);
    void drawMenu();
    void close();
    void choose(const KeyText& key);
    void chooseStretch(const KeyText& key);
    int kartOfKey(const KeyText& key) const;
    void fixSuspect();
    // Row 24 says what an undo (a redo) took back (made again), from the record without it.
    void tell(bool undone, std::optional<int> event, const TimingRecord& without);

    // The chosen correction, standing in state.timing at slot_ while the menu shows.
    void startChoice(int kart);
    TimingRecord withoutChoice() const;  // the record with the chosen correction left out
    int stretchCount(const TimingRecord& record) const;
    // The first stretch that can be chosen: 0 (a kart's first mark) for D from keyset 3 on.
    int lowestStretch() const;
    int proposedParts(const TimingRecord& record) const;
    bool choiceByLaps() const;  // N counts laps; S, I and D the intervals between crossings
    // Whether Enter after the lap asks how many: laps for S, points for I (from keyset 3).
    bool counted() const;
    void setChoice(int stretch, bool propose);
    std::string choiceText() const;

    Context& ctx_;
    TimingFormat format_;
    Menu menu_ = Menu::Closed;
    Hundredths shutAt_{};
    int lastMark_ = -1;  // the crossing that was marked last when the menu opened
    Choice choice_ = Choice::Split;
    int kart_ = 0, stretch_ = 0, parts_ = 2, slot_ = -1;
    std::string typed_;          // the digits of a lap number typed so far
    bool labelsHidden_ = false;  // the menu stands where the label line was
    // Every kart's counting laps, sorted, for the median of the suspect marks: kept as presses
    // come, counted again after anything else (a correction, a new session).
    void recount();
    void keepCounting();
    std::array<std::vector<Hundredths>, 6> counting_{};
    // The timing events and the green flag the counting laps were counted at.
    std::pair<std::size_t, Hundredths> counted_{static_cast<std::size_t>(-1), Hundredths{}};
};

// The menu's texts, for the tests: the choices F8 shows on row 25.
std::string fixMenuText(const TimingFormat& format);
// What an undo or a redo names of the action it takes back or makes again: "kart 2,
// 10:31:02.4" for a mark, the kart and what was corrected for a correction. `record` is the
// corrected record without the action in force.
std::string actionText(const std::vector<TimingEvent>& events, int index,
                       const TimingRecord& record, const TimingFormat& format);

}  // namespace tvx
