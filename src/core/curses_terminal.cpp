#include "core/curses_terminal.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/host_screen.h"

namespace tvx {

namespace {

constexpr int kEscapeDelayMs = 25;
constexpr short kTextPair = 1;
constexpr int kLongestWaitMs = 60 * 60 * 1000;  // a longer wait is taken in steps

// xterm sends Alt with a key by setting the key's eighth bit unless told to send Escape and the
// key (its meta-sends-escape and alt-sends-escape modes), as other terminals do. The two modes
// are saved and set while the program holds the screen, and restored after. Terminals that
// do not know these modes ignore the requests. The eighth-bit forms are not read as Alt: they
// are also characters that keyboards type (Alt+0 would be the degree sign).
constexpr const char kAltSendsEscapeOn[] = "\033[?1036;1039s\033[?1036;1039h";
constexpr const char kAltSendsEscapeRestore[] = "\033[?1036;1039r";

// What the signal handlers look at and set: plain flags and the self-pipe's ends.
volatile sig_atomic_t cursesActive = 0;  // curses holds the screen
volatile sig_atomic_t altModesSet = 0;   // the xterm modes above are in force
volatile sig_atomic_t suspendAsked = 0;  // SIGTSTP came
volatile sig_atomic_t continued = 0;     // SIGCONT came
volatile sig_atomic_t resized = 0;       // SIGWINCH came
int wakeRead = -1, wakeWrite = -1;       // a byte in this pipe wakes the wait for input

Status terminalUsable();  // at the end of this file, with the terminal description header

// Writes all of `text` to the host, as a signal handler may (no buffer, no allocation).
void writeToHost(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = write(STDOUT_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void restoreTerminal() {
    if (cursesActive) {
        cursesActive = 0;
        endwin();
    }
    if (altModesSet) {
        altModesSet = 0;
        writeToHost(kAltSendsEscapeRestore);
    }
}

// Every signal that ends the program: put the terminal back, then end as the signal would.
// Nothing is drawn here; endwin only writes the reset sequences and sets the terminal modes.
// A host that has gone away (SIGPIPE) must not cut that short with another SIGPIPE.
void onEndingSignal(int sig) {
    signal(SIGPIPE, SIG_IGN);
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Suspend, continue and resize are acted on by the waiting loop: note the signal, wake it.
void onWakingSignal(int sig) {
    int savedErrno = errno;
    if (sig == SIGTSTP) suspendAsked = 1;
    if (sig == SIGCONT) continued = 1;
    if (sig == SIGWINCH) resized = 1;
    if (wakeWrite >= 0) {
        char byte = 0;
        ssize_t ignored = write(wakeWrite, &byte, 1);  // a full pipe wakes the wait already
        (void)ignored;
    }
    errno = savedErrno;
}

// Whether the locale's character set holds this character with a width of one column; a cell
// holding any other is drawn as "?".
bool hostShows(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return true;
    return c >= 0xA0 && wcwidth(static_cast<wchar_t>(c)) == 1;
}

// Installed before curses starts, so that it installs no handlers of its own. A signal ignored
// when the program starts (nohup) stays ignored.
void installSignalHandlers() {
    struct sigaction ending;
    std::memset(&ending, 0, sizeof ending);
    ending.sa_handler = onEndingSignal;
    sigemptyset(&ending.sa_mask);
    // The default action is back in force at once, so the signal raised again ends the program.
    ending.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : CursesTerminal::endingSignals()) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &ending, nullptr);
    }
    struct sigaction waking;
    std::memset(&waking, 0, sizeof waking);
    waking.sa_handler = onWakingSignal;
    sigemptyset(&waking.sa_mask);
    waking.sa_flags = SA_RESTART;
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaction(sig, &waking, nullptr);
}

bool openWakePipe() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wakeRead = fds[0];
    wakeWrite = fds[1];
    return true;
}

void drainWakePipe() {
    char bytes[64];
    if (wakeRead >= 0)
        while (read(wakeRead, bytes, sizeof bytes) > 0) {
        }
}

// Where the terminal is smaller than the page, ask it for 80 x 25 (keeping a larger width or
// height) with the window-size request of xterm and others. A terminal that does not allow it
// ignores the request; one that does resizes and sends SIGWINCH.
void askForPageSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return;
    if (size.ws_row >= kRows && size.ws_col >= kColumns) return;
    char request[32];
    std::snprintf(request, sizeof request, "\033[8;%d;%dt", std::max<int>(size.ws_row, kRows),
                  std::max<int>(size.ws_col, kColumns));
    writeToHost(request);
}

}  // namespace

std::vector<int> CursesTerminal::endingSignals() {
    std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                          SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,
                          SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef __linux__
    s.insert(s.end(), {SIGSTKFLT, SIGIO, SIGPWR});
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) s.push_back(sig);
#endif
    return s;
}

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

Result<std::unique_ptr<CursesTerminal>> CursesTerminal::open() {
    if (Status usable = terminalUsable(); !usable) return usable.error();
    std::unique_ptr<CursesTerminal> terminal(new CursesTerminal());
    if (Status started = terminal->start(); !started) return started.error();
    return terminal;
}

Status CursesTerminal::start() {
    std::setlocale(LC_ALL, "");
    installSignalHandlers();
    if (!openWakePipe()) return Error{Fault::TerminalUnusable, {}, std::strerror(errno), errno};
    askForPageSize();
    writeToHost(kAltSendsEscapeOn);
    altModesSet = 1;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) return Error{Fault::CursesCannotStart, {}, {}};
    set_term(screen);
    cursesActive = 1;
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
    return {};
}

CursesTerminal::~CursesTerminal() {
    restoreTerminal();
    if (wakeWrite >= 0) {
        int fds[2] = {wakeRead, wakeWrite};
        wakeRead = wakeWrite = -1;
        for (int fd : fds) close(fd);
    }
}

std::optional<KeyText> CursesTerminal::waitKey(Hundredths until) {
    // A blocking wait moves the clock to the moment it returns, however it returns; a poll
    // leaves it where the last wake-up put it.
    struct WakeUp {
        CursesTerminal& t;
        bool blocking;
        ~WakeUp() {
            if (blocking) t.reading_ = t.clock_.hundredths();
        }
    } wakeUp{*this, until > reading_};
    for (;;) {
        if (!keys_.empty()) {
            KeyText key = std::move(keys_.front());
            keys_.pop_front();
            if (dropWhileTooSmall(key)) continue;
            return key;
        }
        actOnSignals();
        // What curses holds or the host has sent already, without waiting; the rest of a
        // sequence comes at once or not at all. Bytes one by one, gathered into characters
        // here: curses' own gathering stalls the input for good at a byte that starts no
        // character of the locale.
        wtimeout(stdscr, 0);
        int got = wgetch(stdscr);
        if (got != ERR) {
            if (got == KEY_RESIZE) {
                onResize();
            } else if (got >= KEY_MIN) {
                characters_.clear();
                decoder_.feed(true, got, keys_);
            } else if (auto c = characters_.feed(static_cast<unsigned char>(got))) {
                decoder_.feed(false, static_cast<int>(*c), keys_);
            }
            continue;
        }
        if (characters_.midCharacter()) {
            // The rest of a character comes with it, if at all; one that never comes is refused.
            if (waitForInput(kEscapeDelayMs) != Woken::Input) characters_.clear();
            continue;
        }
        if (decoder_.midSequence()) {
            decoder_.flush(keys_);
            continue;
        }
        int timeoutMs = -1;
        if (until < kForever) {
            std::int64_t left = (std::chrono::microseconds{until} - clock_.micros()).count();
            if (left <= 0) return std::nullopt;
            timeoutMs =
                static_cast<int>(std::min<std::int64_t>((left + 999) / 1000, kLongestWaitMs));
        }
        if (waitForInput(timeoutMs) == Woken::Extra) return std::nullopt;
    }
}

// Until the host sends input, a signal is noted or the time is up. A host that has hung up
// ends the program as SIGHUP would.
CursesTerminal::Woken CursesTerminal::waitForInput(int timeoutMs) {
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead, POLLIN, 0}, {extraFd_, POLLIN, 0}};
    if (poll(fds, extraFd_ >= 0 ? 3 : 2, timeoutMs) <= 0) return Woken::Nothing;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) onEndingSignal(SIGHUP);
    if (fds[0].revents & POLLIN) return Woken::Input;
    if (extraFd_ >= 0 && (fds[2].revents & (POLLIN | POLLERR | POLLHUP))) return Woken::Extra;
    return Woken::Nothing;
}

void CursesTerminal::actOnSignals() {
    drainWakePipe();
    if (suspendAsked) {
        suspendAsked = 0;
        continued = 0;
        restoreTerminal();
        if (!continued) raise(SIGSTOP);  // returns once continued
        continued = 1;
    }
    if (continued) {
        // After an outside SIGSTOP the host's modes and screen are in no known state (a shell
        // has had the terminal meanwhile): leave and enter again, as after a suspend.
        continued = 0;
        restoreTerminal();
        enterScreen();
    } else if (resized) {
        resized = 0;
        syncSize();
        onResize();
    }
}

void CursesTerminal::enterScreen() {
    resized = 0;
    writeToHost(kAltSendsEscapeOn);
    altModesSet = 1;
    cursesActive = 1;
    syncSize();
    onResize();  // the refresh puts curses back into its modes and draws the page whole
}

void CursesTerminal::syncSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return;
    if (is_term_resized(size.ws_row, size.ws_col)) resize_term(size.ws_row, size.ws_col);
}

// The notice is all a screen too small shows: every key typed on it is dropped, and Esc ends the
// program. True when the key is dropped.
bool CursesTerminal::dropWhileTooSmall(const KeyText& key) {
    if (!tooSmall_) return false;
    if (key == keys::escape()) throw QuitAtTerminal{};
    ++keysDropped_;
    drawNotice();
    wrefresh(stdscr);
    return true;
}

void CursesTerminal::bell() { beep(); }

void CursesTerminal::show(const Page& page) {
    if (tooSmall_) {
        shown_ = page;  // drawn whole once the terminal is large enough again
        return;
    }
    const int leftOut = hostRows_ < kRows ? rowLeftOut(page) : 0;
    if (!drawn_ || leftOut != leftOut_) {
        // Another row left out moves the rows below it: all of them are drawn again.
        shown_ = page;
        leftOut_ = leftOut;
        drawAll();
    } else {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (r != leftOut_ && !(page.cell(r, c) == shown_.cell(r, c)))
                    drawCell(hostRowOf(r, leftOut_), c, page.cell(r, c));
        shown_ = page;
    }
    placeCursor();
    wrefresh(stdscr);
}

void CursesTerminal::drawAll() {
    for (int r = 1; r <= kRows; ++r) {
        if (r == leftOut_) continue;
        for (int c = 1; c <= kColumns; ++c) drawCell(hostRowOf(r, leftOut_), c, shown_.cell(r, c));
    }
    drawn_ = true;
}

void CursesTerminal::drawCell(int hostRow, int column, const Cell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(hostShows(cell.ch) ? cell.ch : U'?'), 0};
    attr_t attr = cell.reverse ? A_REVERSE : (hasColours_ ? A_BOLD : A_NORMAL);
    cchar_t cc;
    setcchar(&cc, text, attr, hasColours_ ? kTextPair : 0, nullptr);
    // The bottom-right cell leaves the curses cursor nowhere to go; the cell is set all the same.
    mvwadd_wch(stdscr, hostRow - 1, column - 1, &cc);
}

void CursesTerminal::placeCursor() {
    wmove(stdscr, hostRowOf(shown_.cursorRow(), leftOut_) - 1, shown_.cursorColumn() - 1);
}

// In the text colour cell by cell, as the page is drawn: the window's own attributes are left
// alone, as curses adds them to every cell drawn after. The cursor ends after the last word.
void CursesTerminal::drawNotice() {
    werase(stdscr);
    const std::vector<std::string> lines = tooSmallNotice(hostColumns_, hostRows_, keysDropped_);
    int row = 0, column = 0;
    for (const std::string& line : lines) {
        ++row;
        column = 0;
        for (std::size_t pos = 0; pos < line.size() && column < hostColumns_;)
            drawCell(row, ++column, Cell{nextCharacter(line, pos), false});
    }
    wmove(stdscr, std::max(row - 1, 0), std::min(column, std::max(hostColumns_ - 1, 0)));
}

void CursesTerminal::onResize() {
    getmaxyx(stdscr, hostRows_, hostColumns_);
    werase(stdscr);
    drawn_ = false;
    const bool wasTooSmall = tooSmall_;
    tooSmall_ = hostTooSmall(hostColumns_, hostRows_);
    if (!tooSmall_ || !wasTooSmall) keysDropped_ = 0;
    clearok(curscr, TRUE);  // what the host shows after a resize is not known: send it all
    if (tooSmall_) {
        drawNotice();
    } else {
        leftOut_ = hostRows_ < kRows ? rowLeftOut(shown_) : 0;
        drawAll();
        placeCursor();
    }
    wrefresh(stdscr);
}

}  // namespace tvx

// Last: the terminal description header defines a macro for every capability's name.
#include <term.h>

namespace tvx {
namespace {

// Whether this terminal can be used, and why not. Reads the description only: writes nothing.
Status terminalUsable() {
    const char* name = std::getenv("TERM");
    if (!name || !*name) return Error{Fault::NoTerm, {}, {}};
    int error = 0;
    if (setupterm(name, STDOUT_FILENO, &error) != OK)
        return Error{
            error == -1 ? Fault::NoTerminalDescriptions : Fault::UnknownTerminal, {}, name};
    const char* place = tigetstr("cup");
    const bool canPlace = place != nullptr && place != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!canPlace) return Error{Fault::CannotPlaceCursor, {}, name};
    return {};
}

}  // namespace
}  // namespace tvx
