#include "session/correction_keys.h"

#include <algorithm>
#include <string_view>

#include "core/characters.h"
#include "core/time_text.h"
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

constexpr const char* kUndoneLead = "  Undone: ";
constexpr const char* kRedoneLead = "  Redone: ";
constexpr const char* kNothingUndone = "  Nothing to undo";
constexpr const char* kNothingRedone = "  Nothing to redo";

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

// A row of the correction menu on the label line: a lead, then each choice's key and its
// words, two blanks apart; the words in reverse video, as the label line shows its labels.
struct MenuItem {
    std::string key, words;
};
struct MenuRow {
    std::string text;
    std::vector<bool> reverse;
};
MenuRow menuRow(const std::string& lead, const std::vector<MenuItem>& items) {
    MenuRow row{lead, std::vector<bool>(lead.size(), false)};
    auto add = [&row](const std::string& text, bool reverse) {
        row.text += text;
        row.reverse.insert(row.reverse.end(), text.size(), reverse);
    };
    for (const MenuItem& item : items) {
        if (!row.text.empty()) add("  ", false);
        add(item.key, false);
        if (!item.words.empty()) {
            add(" ", false);
            add(item.words, true);
        }
    }
    if (row.text.size() > static_cast<std::size_t>(kColumns)) {
        row.text.resize(static_cast<std::size_t>(kColumns));
        row.reverse.resize(static_cast<std::size_t>(kColumns));
    }
    return row;
}

MenuRow mainMenuRow(const TimingFormat& f) {
    return menuRow("", {{kartRange(f), "last mark to kart"},
                        {f.timingPoints ? "I" : "S", f.timingPoints ? "add point" : "split lap"},
                        {"N", "counts/not"},
                        {"D", "drop mark"},
                        {"F", "fix ?"},
                        {"R", "redo"}});
}

// Where a crossing stands in its kart's laps: "lap 12", or "lap 2 point 3" on the split screen.
std::string placeOf(const TimingFormat& f, int index) {
    const int n = std::max(1, f.intervals);
    const int lap = (index - 1) / n + 1;
    std::string text = "lap " + std::to_string(lap);
    if (n > 1 && index % n != 0) text += " point " + std::to_string((index - 1) % n + 1);
    return text;
}

}  // namespace

std::string fixMenuText(const TimingFormat& format) { return mainMenuRow(format).text; }

std::string actionText(const std::vector<TimingEvent>& events, int index,
                       const TimingRecord& record, const TimingFormat& format) {
    const TimingEvent& e = events[static_cast<std::size_t>(index)];
    const std::string kart = "kart " + std::to_string(e.kart);
    if (e.kind == TimingEvent::Kind::Press) return kart + ", " + clockTenthsTextOf(e.at);
    if (e.kind == TimingEvent::Kind::PitIn)
        return kart + ", in the pits at " + clockTenthsTextOf(e.at);
    if (e.kind == TimingEvent::Kind::PitOut) return "out of the pits at " + clockTenthsTextOf(e.at);
    // The crossing it corrects, where it stands in the record without the correction.
    for (int k = 1; k <= 5; ++k) {
        const auto& c = record.karts[static_cast<std::size_t>(k)];
        for (int i = 0; i < static_cast<int>(c.size()); ++i) {
            const Crossing& x = c[static_cast<std::size_t>(i)];
            if (x.id != e.target) continue;
            const std::string own = "kart " + std::to_string(k) + ", ";
            const std::string at = clockTenthsTextOf(x.at);
            switch (e.kind) {
                case TimingEvent::Kind::Move:
                    return own + at + " moved to kart " + std::to_string(e.kart);
                case TimingEvent::Kind::Split:
                    return own + placeOf(format, i) +
                           (!format.timingPoints ? " split in " + std::to_string(e.parts)
                            : e.parts > 2 ? ", " + std::to_string(e.parts - 1) + " points added"
                                          : ", a point added");
                case TimingEvent::Kind::NotCounting:
                    return own + placeOf(format, i) +
                           (x.notCounting ? " counting" : " not counting");
                case TimingEvent::Kind::Remove: return own + at + " dropped";
                default: break;
            }
        }
    }
    return kart + ", a correction";
}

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
    const std::optional<int> target = undoTarget(ctx_.state.timing);
    apply({TimingEvent::Kind::Undo});
    tell(true, target, ctx_.state.record);
    return HandlerResult::Handled;
}

void CorrectionKeys::tell(bool undone, std::optional<int> event, const TimingRecord& without) {
    // Said from the record in which the action is not in force: after an undo, before a redo.
    const std::string text = event ? std::string(undone ? kUndoneLead : kRedoneLead) +
                                         actionText(ctx_.state.timing, *event, without, format_)
                             : undone ? kNothingUndone
                                      : kNothingRedone;
    // Only the latest says how the record stands: an earlier one, in view or waiting, goes.
    auto& notices = ctx_.notices;
    auto earlier = [](const std::string& t) {
        return t.starts_with(kUndoneLead) || t.starts_with(kRedoneLead) || t == kNothingUndone ||
               t == kNothingRedone;
    };
    if (!notices.waiting.empty() && earlier(notices.waiting.front())) {
        notices.waiting.pop_front();
        notices.since.reset();
    }
    std::erase_if(notices.waiting, earlier);
    showNotice(ctx_, text);
}

HandlerResult CorrectionKeys::openMenu() {
    if (menuOpen()) close();
    // The last mark as the menu opens: crossings marked while it shows are not what it fixes.
    const auto last = ctx_.state.record.latest();
    lastMark_ = last ? last->id : -1;
    show(Menu::Main);
    return HandlerResult::Handled;
}

void CorrectionKeys::show(Menu menu) {
    menu_ = menu;
    if (!labelsHidden_ && ctx_.con.keyLineShown()) {
        // The menu stands where the labels were; they come back as it closes.
        ctx_.con.hideKeyLine();
        labelsHidden_ = true;
    }
    drawMenu();
}

void CorrectionKeys::drawMenu() {
    shutAt_ = ctx_.clock() + kMenuOpenFor;
    MenuRow row;
    const std::string karts = kartRange(format_);
    const char* what =
        choice_ == Choice::Split
            ? (format_.timingPoints ? "Add a point in a lap of kart" : "Split a lap of kart")
        : choice_ == Choice::NotCounting ? "Make a lap count or not of kart"
                                         : "Drop a mark of kart";
    switch (menu_) {
        case Menu::Main: row = mainMenuRow(format_); break;
        case Menu::Kart: row = menuRow(what, {{karts, ""}, {"Esc", "leave"}}); break;
        case Menu::Lap: {
            const bool count = counted();
            row = menuRow(
                choiceText(),
                {{"Up/Down 0-9", "lap"}, {"Enter", count ? "count" : "done"}, {"Esc", "undo"}});
            break;
        }
        case Menu::Count:
            row = menuRow(choiceText(), {format_.timingPoints ? MenuItem{"1-8", "points"}
                                                              : MenuItem{"2-9", "laps"},
                                         {"Enter", "done"},
                                         {"Esc", "undo"}});
            break;
        case Menu::Closed: return;
    }
    Page& page = ctx_.con.page();
    for (int c = 1; c <= kColumns; ++c) {
        const auto i = static_cast<std::size_t>(c - 1);
        page.setCell(kRows, c,
                     i < row.text.size() ? Cell{static_cast<char32_t>(row.text[i]), row.reverse[i]}
                                         : Cell{});
    }
}

void CorrectionKeys::close() {
    menu_ = Menu::Closed;
    slot_ = -1;
    typed_.clear();
    if (labelsHidden_) {
        labelsHidden_ = false;
        // Not after F10, which took the label line away with the screen.
        if (ctx_.state.exitRequested == 0) ctx_.con.showKeyLine();
    }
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
    if (menu_ == Menu::Lap || menu_ == Menu::Count) {
        chooseStretch(key);
        return;
    }
    if (key == keys::escape()) {
        close();
        return;
    }
    const int kart = kartOfKey(key);
    const char letter = key.size() == 1 ? static_cast<char>(std::toupper(key[0])) : '\0';
    if (menu_ == Menu::Kart) {
        if (kart != 0) startChoice(kart);
        return;
    }
    if (kart != 0) {
        close();
        if (lastMark_ >= 0) apply({TimingEvent::Kind::Move, kart, {}, lastMark_});
    } else if (letter == (format_.timingPoints ? 'I' : 'S') || letter == 'N' ||
               (letter == 'D' && ctx_.events->keyset() >= 2)) {
        choice_ = letter == 'N'   ? Choice::NotCounting
                  : letter == 'D' ? Choice::Drop
                                  : Choice::Split;
        show(Menu::Kart);
    } else if (letter == 'F') {
        close();
        fixSuspect();
    } else if (letter == 'R') {
        close();
        const std::optional<int> target = redoTarget(ctx_.state.timing);
        const TimingRecord before = ctx_.state.record;
        apply({TimingEvent::Kind::Redo});
        tell(false, target, before);
    }
}

bool CorrectionKeys::choiceByLaps() const { return choice_ == Choice::NotCounting; }

bool CorrectionKeys::counted() const {
    return choice_ == Choice::Split && (!format_.timingPoints || ctx_.events->keyset() >= 3);
}

TimingRecord CorrectionKeys::withoutChoice() const {
    std::vector<TimingEvent> events = ctx_.state.timing;
    if (slot_ >= 0) events[static_cast<std::size_t>(slot_)] = {TimingEvent::Kind::None};
    return foldTiming(events);
}

int CorrectionKeys::lowestStretch() const {
    return choice_ == Choice::Drop && ctx_.events->keyset() >= 3 ? 0 : 1;
}

int CorrectionKeys::stretchCount(const TimingRecord& record) const {
    const auto& c = record.karts[kart_];
    if (choiceByLaps()) return static_cast<int>(lapsOf(c, format_.intervals).size());
    return std::max(0, static_cast<int>(c.size()) - 1);
}

int CorrectionKeys::proposedParts(const TimingRecord& record) const {
    // As many laps as the stretch holds by the kart's median lap, at least two.
    if (choice_ != Choice::Split || format_.timingPoints || ctx_.events->keyset() < 2) return 2;
    const auto& c = record.karts[kart_];
    std::vector<Hundredths> sorted;
    for (const LapStretch& l : lapsOf(c, 1)) {
        if (l.status != LapStatus::NotCounting) sorted.push_back(l.time);
    }
    std::sort(sorted.begin(), sorted.end());
    const auto twiceMedian = twiceMedianOfSorted(sorted);
    if (!twiceMedian || *twiceMedian <= 0) return 2;
    const auto i = static_cast<std::size_t>(stretch_);
    const std::int64_t t = (c[i].at - c[i - 1].at).count();
    // t / median to the nearest whole number: (2t / twiceMedian) rounded.
    const std::int64_t parts = (4 * t + *twiceMedian) / (2 * *twiceMedian);
    return static_cast<int>(std::clamp<std::int64_t>(parts, 2, kMostParts));
}

void CorrectionKeys::startChoice(int kart) {
    kart_ = kart;
    typed_.clear();
    slot_ = -1;
    const int count = stretchCount(ctx_.state.record);
    // Nothing to choose: no lap, or for D no mark at all (a kart's only mark can be dropped).
    if (count == 0 && (lowestStretch() > 0 || ctx_.state.record.karts[kart].empty())) {
        close();
        return;
    }
    // The slot the chosen correction stands in: each choice made again replaces it.
    slot_ = static_cast<int>(ctx_.state.timing.size());
    ctx_.state.timing.push_back({TimingEvent::Kind::None});
    menu_ = Menu::Lap;
    setChoice(count, true);
}

void CorrectionKeys::setChoice(int stretch, bool propose) {
    const TimingRecord record = withoutChoice();
    const int lowest = lowestStretch();
    stretch_ = std::clamp(stretch, lowest, std::max(lowest, stretchCount(record)));
    if (propose) parts_ = proposedParts(record);
    const auto& c = record.karts[kart_];
    const int n = std::max(1, format_.intervals);
    const std::size_t closing =
        static_cast<std::size_t>(stretch_) * static_cast<std::size_t>(choiceByLaps() ? n : 1);
    TimingEvent event{TimingEvent::Kind::Split, kart_, {}, c[closing].id, parts_};
    if (choice_ == Choice::NotCounting) event.kind = TimingEvent::Kind::NotCounting;
    if (choice_ == Choice::Drop) event.kind = TimingEvent::Kind::Remove;
    if (choice_ == Choice::Split && format_.timingPoints && !counted()) event.parts = 2;
    ctx_.state.timing[static_cast<std::size_t>(slot_)] = event;
    rebuildTables(ctx_, format_);
    format_.redraw(ctx_);
    recount();  // the events are as many as before, but not the same
    showSuspects();
    ctx_.events->corrected(ctx_.state);
    drawMenu();
}

void CorrectionKeys::chooseStretch(const KeyText& key) {
    if (key == keys::escape()) {
        // Taken back: the slot holds nothing, and what was undone can still be redone.
        ctx_.state.timing[static_cast<std::size_t>(slot_)] = {TimingEvent::Kind::None};
        rebuildTables(ctx_, format_);
        format_.redraw(ctx_);
        recount();
        showSuspects();
        ctx_.events->corrected(ctx_.state);
        close();
        return;
    }
    if (key == keys::enter()) {
        if (menu_ == Menu::Lap && counted()) {
            menu_ = Menu::Count;
            drawMenu();
        } else {
            close();
        }
        return;
    }
    const bool digit = key.size() == 1 && key[0] >= '0' && key[0] <= '9';
    if (menu_ == Menu::Count) {
        // S: the laps the lap is split into; I: the points missed (one interval more).
        const int lowest = format_.timingPoints ? 1 : 2, highest = kMostParts - 2 + lowest;
        if (digit && key[0] - '0' >= lowest && key[0] - '0' <= highest) {
            parts_ = key[0] - '0' + 2 - lowest;
            setChoice(stretch_, false);
        }
        return;
    }
    const TimingRecord record = withoutChoice();
    const int count = stretchCount(record);
    if (key == keys::extended(keys::kScanUp) || key == keys::extended(keys::kScanDown)) {
        typed_.clear();
        const int to = stretch_ + (key == keys::extended(keys::kScanUp) ? -1 : 1);
        if (to >= lowestStretch() && to <= count) setChoice(to, true);
        return;
    }
    if (!digit) return;
    // A lap's number, digit by digit; a digit that would name no lap begins a number anew.
    const int n = std::max(1, format_.intervals);
    const int laps = choiceByLaps() || n == 1 ? count : (count + n - 1) / n;
    typed_ += key[0];
    if (typed_.size() > 6 || std::stoi(typed_) < 1 || std::stoi(typed_) > laps) typed_ = key;
    if (typed_ == "0" && lowestStretch() == 0) {  // 0: the kart's first mark
        typed_.clear();
        setChoice(0, true);
        return;
    }
    const int lap = std::stoi(typed_);
    if (lap < 1 || lap > laps) {
        typed_.clear();
        return;
    }
    if (choiceByLaps() || n == 1) {
        setChoice(lap, true);
        return;
    }
    // A lap of the split screen: a point goes into its longest interval, a mark dropped is the
    // one that closes it (or the latest of a lap in progress).
    const auto& c = record.karts[kart_];
    const int first = (lap - 1) * n + 1, last = std::min(lap * n, count);
    int chosen = last;
    if (choice_ == Choice::Split) {
        for (int i = first; i <= last; ++i) {
            const auto at = [&c](int j) { return c[static_cast<std::size_t>(j)].at; };
            if (at(i) - at(i - 1) > at(chosen) - at(chosen - 1)) chosen = i;
        }
    }
    setChoice(chosen, true);
}

std::string CorrectionKeys::choiceText() const {
    const TimingRecord record = withoutChoice();
    const auto& c = record.karts[kart_];
    const int n = std::max(1, format_.intervals);
    const auto at = [&c](int j) { return c[static_cast<std::size_t>(j)].at; };
    std::string where = "Kart " + std::to_string(kart_);
    if (stretch_ == 0) return where + " first mark dropped:";  // a mark that closes no lap
    Hundredths time{};
    if (choiceByLaps()) {
        where += " lap " + std::to_string(stretch_);
        time = at(stretch_ * n) - at((stretch_ - 1) * n);
    } else {
        where += " lap " + std::to_string((stretch_ - 1) / n + 1);
        if (n > 1) where += " point " + std::to_string((stretch_ - 1) % n + 1);
        time = at(stretch_) - at(stretch_ - 1);
    }
    std::string done;
    switch (choice_) {
        case Choice::Split:
            done = !format_.timingPoints ? "split in " + std::to_string(parts_)
                   : parts_ > 2          ? std::to_string(parts_ - 1) + " points added"
                                         : "a point added";
            break;
        case Choice::NotCounting:
            done = c[static_cast<std::size_t>(stretch_) * static_cast<std::size_t>(n)].notCounting
                       ? "counting"
                       : "not counting";
            break;
        case Choice::Drop: done = "its closing mark dropped"; break;
    }
    std::string lapTime = timeText(time, 1);
    lapTime.erase(0, lapTime.find_first_not_of(' '));
    const std::string full = where + " " + lapTime + " " + done + ":";
    // Without the time when the keys would not fit beside it.
    return full.size() <= 40 ? full : where + " " + done + ":";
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
