#include "core/curses_terminal.h"

#include <curses.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/characters.h"

namespace tvx {

namespace {

constexpr int kEscapeDelayMs = 25;
constexpr short kTextPair = 1;
constexpr const char* kTooSmallNotice = "Enlarge the terminal to 80 x 25";
constexpr int kLongestWaitMs = 60 * 60 * 1000;  // a longer wait is taken in steps

// Whether curses holds the terminal; the handlers below look at it, so it is a plain flag.
volatile sig_atomic_t cursesActive = 0;

void restoreTerminal() {
    if (cursesActive) {
        cursesActive = 0;
        endwin();
    }
}

// Every signal that ends the program: put the terminal back, then end as the signal would.
// Nothing is drawn here; endwin only writes the reset sequences and sets the terminal modes.
void onEndingSignal(int sig) {
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT, SIGQUIT, SIGSEGV,
                                  SIGABRT, SIGBUS,  SIGFPE, SIGILL};

// Whether the locale's character set holds this character with a width of one column; a cell
// holding any other is drawn as "?".
bool hostShows(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return true;
    return c >= 0xA0 && wcwidth(static_cast<wchar_t>(c)) == 1;
}

void installSignalHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    // The default action is back in force at once, so the signal raised again ends the program.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : kEndingSignals) sigaction(sig, &action, nullptr);
}

}  // namespace

CursesKeyCodes CursesTerminal::keyCodes() {
    CursesKeyCodes c;
    c.f0 = KEY_F0;
    c.enter = KEY_ENTER;
    c.backspace = KEY_BACKSPACE;
    c.backTab = KEY_BTAB;
    c.up = KEY_UP;
    c.down = KEY_DOWN;
    c.left = KEY_LEFT;
    c.right = KEY_RIGHT;
    c.home = KEY_HOME;
    c.end = KEY_END;
    c.pageUp = KEY_PPAGE;
    c.pageDown = KEY_NPAGE;
    c.insert = KEY_IC;
    c.del = KEY_DC;
    c.keypadHome = KEY_A1;
    c.keypadPageUp = KEY_A3;
    c.keypadCentre = KEY_B2;
    c.keypadEnd = KEY_C1;
    c.keypadPageDown = KEY_C3;
    return c;
}

CursesTerminal::CursesTerminal() : decoder_(keyCodes()) {
    // The clock: the local time of day once, then a monotonic clock from there on, so that
    // a change of the system time during a session does not bend any lap.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    startTick_ = std::chrono::steady_clock::now();
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const std::int64_t secondsOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    startMicros_ = secondsOfDay * 1000000 + now.tv_nsec / 1000;
    startDate_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};

    std::setlocale(LC_ALL, "");
    signal(SIGTSTP, SIG_IGN);  // before curses starts, so it installs no suspend handler
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        std::fputs("Cannot use this terminal: TERM is not set or names an unknown terminal.\n",
                   stderr);
        std::exit(1);
    }
    set_term(screen);
    cursesActive = 1;
    installSignalHandlers();
    static bool atexitInstalled = false;
    if (!atexitInstalled) {
        std::atexit(restoreTerminal);
        atexitInstalled = true;
    }

    raw();  // Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S are keys, not signals or flow control
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_escdelay(kEscapeDelayMs);
    curs_set(1);
    if (has_colors() && start_color() == OK) {
        hasColours_ = init_pair(kTextPair, COLOR_WHITE, COLOR_BLACK) == OK;
    }
    // Blank space (also beyond the page on a larger terminal) on the page's black. Colour only:
    // curses adds the background's attributes to every cell, and a bold label would turn the
    // labels' light grey into bright white on many terminals.
    if (hasColours_) wbkgdset(stdscr, ' ' | COLOR_PAIR(kTextPair));

    for (const KeySequence& s : extraKeySequences()) {
        int code = decoder_.codeOf(s.key);
        if (code != 0 && key_defined(s.bytes.c_str()) == 0) define_key(s.bytes.c_str(), code);
    }
    onResize();
}

CursesTerminal::~CursesTerminal() { restoreTerminal(); }

Hundredths CursesTerminal::clock() { return nowMicros() / 10000; }

std::int64_t CursesTerminal::nowMicros() const {
    auto elapsed = std::chrono::steady_clock::now() - startTick_;
    return startMicros_ + std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

std::optional<KeyText> CursesTerminal::waitKey(Hundredths until) {
    for (;;) {
        if (!keys_.empty()) {
            KeyText key = std::move(keys_.front());
            keys_.pop_front();
            return key;
        }
        // The rest of a sequence comes at once or not at all: look without waiting.
        int timeoutMs = 0;
        if (characters_.midCharacter()) {
            timeoutMs = kEscapeDelayMs;  // the rest of a character comes with it, if at all
        } else if (!decoder_.midSequence()) {
            if (until >= kForever) {
                timeoutMs = -1;
            } else {
                std::int64_t left = until * 10000 - nowMicros();
                if (left > 0) timeoutMs = static_cast<int>(
                    std::min<std::int64_t>((left + 999) / 1000, kLongestWaitMs));
            }
        }
        wtimeout(stdscr, timeoutMs);
        // Bytes one by one, gathered into characters here: curses' own gathering stalls the
        // input for good at a byte that starts no character of the locale.
        int got = wgetch(stdscr);
        if (got == ERR) {
            if (characters_.midCharacter()) {  // the rest of a character never came: refused
                characters_.clear();
                continue;
            }
            if (decoder_.midSequence()) {
                decoder_.flush(keys_);
                continue;
            }
            if (timeoutMs == 0 || clock() >= until) return std::nullopt;
            continue;  // woken early (a signal, a short timer): wait for the rest
        }
        if (got == KEY_RESIZE) {
            onResize();
            continue;
        }
        if (got >= KEY_MIN) {
            characters_.clear();
            decoder_.feed(true, got, keys_);
        } else if (auto c = characters_.feed(static_cast<unsigned char>(got))) {
            decoder_.feed(false, static_cast<int>(*c), keys_);
        }
    }
}

void CursesTerminal::show(const Page& page) {
    if (tooSmall_) {
        shown_ = page;  // drawn whole once the terminal is large enough again
        return;
    }
    if (!drawn_) {
        shown_ = page;
        drawAll();
    } else {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (!(page.cell(r, c) == shown_.cell(r, c))) drawCell(r, c, page.cell(r, c));
        shown_ = page;
    }
    placeCursor();
    wrefresh(stdscr);
}

void CursesTerminal::drawAll() {
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kColumns; ++c) drawCell(r, c, shown_.cell(r, c));
    drawn_ = true;
}

void CursesTerminal::drawCell(int row, int column, const Cell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(hostShows(cell.ch) ? cell.ch : U'?'), 0};
    attr_t attr = cell.reverse ? A_REVERSE : (hasColours_ ? A_BOLD : A_NORMAL);
    cchar_t cc;
    setcchar(&cc, text, attr, hasColours_ ? kTextPair : 0, nullptr);
    // The bottom-right cell leaves the curses cursor nowhere to go; the cell is set all the same.
    mvwadd_wch(stdscr, row - 1, column - 1, &cc);
}

void CursesTerminal::placeCursor() {
    wmove(stdscr, shown_.cursorRow() - 1, shown_.cursorColumn() - 1);
}

void CursesTerminal::onResize() {
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    werase(stdscr);
    drawn_ = false;
    tooSmall_ = rows < kRows || columns < kColumns;
    if (tooSmall_) {
        int length = std::min(static_cast<int>(std::strlen(kTooSmallNotice)), std::max(columns, 0));
        wattrset(stdscr, hasColours_ ? COLOR_PAIR(kTextPair) | A_BOLD : A_NORMAL);
        mvwaddnstr(stdscr, 0, 0, kTooSmallNotice, length);
        wmove(stdscr, 0, std::min(length, std::max(columns - 1, 0)));
    } else {
        clearok(curscr, TRUE);  // what the host shows after a resize is not known: send it all
        drawAll();
        placeCursor();
    }
    wrefresh(stdscr);
}

}  // namespace tvx
