#include "session/correction_keys.h"

#include <algorithm>
#include <string_view>

#include "core/characters.h"
#include "session/session_screen.h"

namespace tvx {

namespace {

// The console of a rebuild: its clock reads what the rebuild sets, and nothing is shown.
class HeldClockTerminal : public Terminal {
public:
    Hundredths clock() override { return now; }
    CalendarDate startDate() override { return {}; }
    std::optional<KeyText> waitKey(Hundredths) override { return std::nullopt; }
    void show(const Page&) override {}
    Hundredths now{};
};

// Row 24 up to the laps-remaining figure, which the menu leaves in place.
constexpr int kMenuWidth = kLapsLeftColumn - 1;

std::string kartRange(const TimingFormat& f) { return "1-" + std::to_string(f.karts); }

// The stored line of lap `lap` and of interval `interval` (1..intervals) of a lap in a column.
int lapLineIndex(const TimingFormat& f, int lap) {
    return f.intervals <= 1 ? lap : lap * (f.intervals + 1);
}

void markLines(SessionState& s, const TimingFormat& f) {
    const int n = std::max(1, f.intervals);
    for (int k = 1; k <= f.karts; ++k) {
        const auto& crossings = s.record.karts[k];
        auto& lines = s.historyLine[f.column[k]];
        auto mark = [&lines](int index, char m) {
            if (index > 0 && index < static_cast<int>(lines.size())) markLine(lines[index], m);
        };
        const auto laps = lapsOf(crossings, n);
        for (std::size_t l = 0; l < laps.size(); ++l) {
            mark(lapLineIndex(f, static_cast<int>(l) + 1), lapStatusMark(laps[l].status));
        }
        if (n <= 1) continue;
        // The interval lines: estimated where either of its crossings is.
        for (int i = 1; i < static_cast<int>(crossings.size()); ++i) {
            const int lap = (i - 1) / n, interval = (i - 1) % n + 1;
            if (stretchStatus(crossings, i - 1, i) == LapStatus::Estimated)
                mark(lap * (n + 1) + interval, lapStatusMark(LapStatus::Estimated));
        }
    }
}

}  // namespace

void markLine(std::string& line, char mark) {
    if (!line.empty() && line.back() == ' ') line.back() = mark;
}

bool lineNotCounting(const std::string& line) {
    return !line.empty() && line.back() == lapStatusMark(LapStatus::NotCounting);
}

void recordAgain(SessionState& s, const TimingFormat& f, SessionEvents* events) {
    // The column ticks keep their rhythm; the rebuild draws nothing anyone sees.
    const auto ticks = s.lastCarTick;
    const int cursorRow = s.savedCursorRow;
    f.clear(s);
    HeldClockTerminal clock;
    Console unseen(clock);
    Context rebuild{s, unseen};
    if (events) rebuild.events = events;
    for (const Crossing& c : s.record.inOrder()) {
        clock.now = c.at;
        f.mark(rebuild, f.column[c.kart]);
        if (f.settle) f.settle(rebuild);
    }
    s.lastCarTick = ticks;
    s.savedCursorRow = cursorRow;
    markLines(s, f);
}

void rebuildTables(Context& ctx, const TimingFormat& f) {
    ctx.state.record = foldTiming(ctx.state.timing);
    recordAgain(ctx.state, f, nullptr);
}

int keyOfColumn(const TimingFormat& f, int column) {
    for (int k = 1; k <= f.karts; ++k) {
        if (f.column[k] == column) return k;
    }
    return 0;
}

std::string fixMenuText(const TimingFormat& f) {
    return "  Mark was kart " + kartRange(f) + "  " +
           (f.timingPoints ? "I add point" : "S split lap") +
           "  N not counting  F fix ?  R redo  Esc";
}

void CorrectionKeys::recount() {
    const SessionState& s = ctx_.state;
    for (int k = 1; k <= format_.karts; ++k) {
        counting_[k].clear();
        for (const LapStretch& l : lapsOf(s.record.karts[k], format_.intervals)) {
            if (l.status != LapStatus::NotCounting) counting_[k].push_back(l.time);
        }
        std::sort(counting_[k].begin(), counting_[k].end());
    }
    counted_ = {s.timing.size(), s.greenFlagTime};
}

void CorrectionKeys::keepCounting() {
    const SessionState& s = ctx_.state;
    if (counted_ != std::pair{s.timing.size(), s.greenFlagTime}) recount();
}

HandlerResult CorrectionKeys::press(int kart) {
    SessionState& s = ctx_.state;
    keepCounting();
    appendPress(s.timing, s.record, kart, ctx_.clock());
    // A lap this press closes joins the kart's sorted counting laps.
    const auto& c = s.record.karts[kart];
    const int n = std::max(1, format_.intervals);
    const int size = static_cast<int>(c.size());
    if (size > n && (size - 1) % n == 0 && c.back().id == static_cast<int>(s.timing.size()) - 1) {
        const Hundredths lap = c.back().at - c[static_cast<std::size_t>(size - 1 - n)].at;
        auto& sorted = counting_[kart];
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), lap), lap);
    }
    counted_.first = s.timing.size();
    format_.mark(ctx_, format_.column[kart]);
    showSuspects(kart);
    return HandlerResult::Handled;  // it draws what it changes
}

void CorrectionKeys::apply(TimingEvent event) {
    ctx_.state.timing.push_back(event);
    rebuildTables(ctx_, format_);
    format_.redraw(ctx_);
    showSuspects();
    ctx_.events->corrected(ctx_.state);
}

void CorrectionKeys::redrawAll() {
    rebuildTables(ctx_, format_);
    recount();
    format_.redraw(ctx_);
    showSuspects();
}

void CorrectionKeys::showSuspects(int kart) {
    if (!format_.shownLaps) return;
    keepCounting();
    const SessionState& s = ctx_.state;
    Page& page = ctx_.con.page();
    const int n = std::max(1, format_.intervals);
    for (int k = kart == 0 ? 1 : kart; k <= (kart == 0 ? format_.karts : kart); ++k) {
        const auto& c = s.record.karts[k];
        const int laps = c.empty() ? 0 : (static_cast<int>(c.size()) - 1) / n;
        const auto twiceMedian = twiceMedianOfSorted(counting_[k]);
        const auto& lines = s.historyLine[format_.column[k]];
        format_.shownLaps(s, k, [&](int row, int column, int lap) {
            if (row < 5 || row > 23 || column < 1 || column > kColumns) return;
            if (lap > laps) return;
            const int index = lapLineIndex(format_, lap);
            if (lap > 0 && (index >= static_cast<int>(lines.size()) || lines[index].empty()))
                return;
            // Lap 0: a row a lap has left (the running timer's), whose mark cell is blank.
            const char stored = lap > 0 ? lines[index].back() : ' ';
            bool suspect = false;
            if (lap > 0 && stored == ' ' && twiceMedian) {
                const auto perLap = static_cast<std::size_t>(n);
                const Crossing& end = c[static_cast<std::size_t>(lap) * perLap];
                const Crossing& start = c[static_cast<std::size_t>(lap - 1) * perLap];
                suspect = !end.notCounting && outsideMedian(end.at - start.at, *twiceMedian);
            }
            const char32_t wanted = suspect ? kSuspectMark : static_cast<char32_t>(stored);
            // Only a cell that changes is written: a screen without suspect laps is untouched.
            if (page.cell(row, column).ch != wanted) {
                const int r = ctx_.con.cursorRow(), col = ctx_.con.cursorColumn();
                ctx_.con.writeAt(row, column, std::string(1, static_cast<char>(wanted)));
                ctx_.con.moveCursor(r, col);
            }
        });
    }
}

HandlerResult CorrectionKeys::undo() {
    if (menuOpen()) close();
    apply({TimingEvent::Kind::Undo});
    return HandlerResult::Handled;
}

HandlerResult CorrectionKeys::openMenu() {
    // The last mark as the menu opens: crossings marked while it shows are not what it fixes.
    const auto last = ctx_.state.record.latest();
    lastMark_ = last ? last->id : -1;
    show(Menu::Main);
    return HandlerResult::Handled;
}

void CorrectionKeys::show(Menu menu) {
    menu_ = menu;
    ctx_.statusHeld = true;
    shutAt_ = ctx_.clock() + kMenuOpenFor;
    std::string text;
    switch (menu) {
        case Menu::Main: text = fixMenuText(format_); break;
        case Menu::SplitKart:
            text = format_.timingPoints
                       ? "  Insert a point in the latest interval of kart " + kartRange(format_) +
                             "?  Esc"
                       : "  Split the latest lap of kart " + kartRange(format_) + "?  Esc";
            break;
        case Menu::NotCountingKart:
            text = "  The latest lap of kart " + kartRange(format_) + " counts or not?  Esc";
            break;
        case Menu::Closed: return;
    }
    const int row = ctx_.con.cursorRow(), column = ctx_.con.cursorColumn();
    ctx_.con.writeAt(24, 1, fittedTo(text, kMenuWidth));
    ctx_.con.moveCursor(row, column);
}

void CorrectionKeys::close() {
    menu_ = Menu::Closed;
    ctx_.statusHeld = false;
    const int row = ctx_.con.cursorRow(), column = ctx_.con.cursorColumn();
    ctx_.con.writeAt(24, 1,
                     std::string_view(kStatusLine).substr(0, static_cast<std::size_t>(kMenuWidth)));
    if (ctx_.state.clockRunning > 0) refreshStatusLine(ctx_);
    ctx_.con.moveCursor(row, column);
}

int CorrectionKeys::kartOfKey(const KeyText& key) const {
    if (key.size() != 1 || key[0] < '1' || key[0] > '9') return 0;
    const int k = key[0] - '0';
    return k <= format_.karts ? k : 0;
}

void CorrectionKeys::eachPass() {
    Keyboard& kb = ctx_.keys();
    kb.pump();
    if (menuOpen() && ctx_.clock() >= shutAt_) close();
    if (!menuOpen()) {
        // Keys typed while no menu shows are no one's: thrown away unread, and unjournaled.
        while (kb.buffered() > 0) kb.dropKey();
        return;
    }
    while (menuOpen()) {
        auto key = kb.readKey();
        if (!key) break;
        choose(*key);
    }
}

TimingScreen::Pass CorrectionKeys::around(TimingScreen::Pass pass) {
    pass.draw = [this, draw = std::move(pass.draw)] {
        eachPass();
        draw();
    };
    return pass;
}

void CorrectionKeys::choose(const KeyText& key) {
    const SessionState& s = ctx_.state;
    if (key == keys::escape()) {
        close();
        return;
    }
    const int kart = kartOfKey(key);
    const char letter = key.size() == 1 ? static_cast<char>(std::toupper(key[0])) : '\0';
    switch (menu_) {
        case Menu::Main: {
            if (kart != 0) {
                close();
                if (lastMark_ >= 0) apply({TimingEvent::Kind::Move, kart, {}, lastMark_});
            } else if (letter == (format_.timingPoints ? 'I' : 'S')) {
                show(Menu::SplitKart);
            } else if (letter == 'N') {
                show(Menu::NotCountingKart);
            } else if (letter == 'F') {
                close();
                fixSuspect();
            } else if (letter == 'R') {
                close();
                apply({TimingEvent::Kind::Redo});
            }
            return;
        }
        case Menu::SplitKart: {
            if (kart == 0) return;
            close();
            const auto& crossings = s.record.karts[kart];
            if (crossings.size() >= 2)
                apply({TimingEvent::Kind::Split, kart, {}, crossings.back().id});
            return;
        }
        case Menu::NotCountingKart: {
            if (kart == 0) return;
            close();
            const auto laps = lapsOf(s.record.karts[kart], format_.intervals);
            if (!laps.empty()) {
                apply({TimingEvent::Kind::NotCounting,
                       kart,
                       {},
                       s.record.karts[kart][static_cast<std::size_t>(laps.back().to)].id});
            }
            return;
        }
        case Menu::Closed: return;
    }
}

void CorrectionKeys::fixSuspect() {
    const SessionState& s = ctx_.state;
    // The suspect lap that ended last, of any kart.
    const Crossing* latest = nullptr;
    int kartOf = 0;
    LapStretch lap;
    for (int k = 1; k <= format_.karts; ++k) {
        const auto& c = s.record.karts[k];
        const auto laps = lapsOf(c, format_.intervals);
        const auto suspect = suspectOf(laps);
        for (std::size_t l = 0; l < laps.size(); ++l) {
            const Crossing& end = c[static_cast<std::size_t>(laps[l].to)];
            if (suspect[l] && (!latest || end.at > latest->at)) {
                latest = &end;
                kartOf = k;
                lap = laps[l];
            }
        }
    }
    if (!latest) return;
    const auto& c = s.record.karts[kartOf];
    const auto all = lapsOf(c, format_.intervals);
    std::vector<Hundredths> times;
    for (const auto& l : all) {
        if (l.status != LapStatus::NotCounting) times.push_back(l.time);
    }
    std::sort(times.begin(), times.end());
    const Hundredths median = times[times.size() / 2];
    if (lap.time < median) {
        // A crossing too many: the one that closed the short lap goes.
        apply({TimingEvent::Kind::Remove, kartOf, {}, latest->id});
        return;
    }
    // A crossing missed: the longest interval of the lap is split.
    int longest = lap.from + 1;
    for (int i = lap.from + 1; i <= lap.to; ++i) {
        const auto idx = static_cast<std::size_t>(i);
        if (c[idx].at - c[idx - 1].at >
            c[static_cast<std::size_t>(longest)].at - c[static_cast<std::size_t>(longest) - 1].at)
            longest = i;
    }
    apply({TimingEvent::Kind::Split, kartOf, {}, c[static_cast<std::size_t>(longest)].id});
}

}  // namespace tvx
