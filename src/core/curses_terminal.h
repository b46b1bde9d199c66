#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/characters.h"
#include "core/curses_keys.h"
#include "core/error.h"
#include "core/host_clock.h"
#include "core/terminal.h"

namespace tvx {

// The real terminal, on curses. One at a time: it owns the host terminal from opening to
// destruction and puts it back however the program ends (return, exit, any signal whose default
// action ends the process). Raw mode, so Ctrl+C, Ctrl+Z and Ctrl+\ are keys like any other.
// A SIGTSTP from outside puts the terminal back and stops the program; on SIGCONT (also after an
// outside SIGSTOP) the terminal is put into the program's own modes again and the page drawn
// whole. Handlers only note a signal and wake the wait; waitKey acts on it.
// A screen of exactly 24 rows shows the page without one row (see rowLeftOut); a smaller one
// shows a notice instead, on which keys are dropped and Esc throws QuitAtTerminal out of
// waitKey. The program goes on meanwhile: show() keeps the page to draw it once there is room.
//     Result<std::unique_ptr<CursesTerminal>> terminal = CursesTerminal::open();
//     if (!terminal) ...  // terminal.error().text(): one line saying why
//     Console console{**terminal};
class CursesTerminal : public Terminal {
public:
    // The terminal, or the error where TERM is not set, names an unknown terminal or one that
    // cannot place the cursor (its text one line); nothing has then been written to the screen.
    static Result<std::unique_ptr<CursesTerminal>> open();
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    // The reading taken when the last blocking wait returned (see Terminal::clock).
    Hundredths clock() override { return reading_; }
    CalendarDate startDate() override { return clock_.startDate(); }
    std::optional<KeyText> waitKey(Hundredths until) override;
    void show(const Page& page) override;
    void bell() override;
    // From now on a blocking wait also ends, with no key, as soon as `fd` has input to read
    // (-1: no such descriptor). What reads the descriptor is the caller's.
    void wakeOnInput(int fd) { extraFd_ = fd; }

    // The key codes of the curses library this terminal is built on.
    static CursesKeyCodes keyCodes();
    // Every signal whose default action ends the process: each puts the terminal back first,
    // then ends the program as the signal would.
    static std::vector<int> endingSignals();

private:
    CursesTerminal() : decoder_(keyCodes()) {}
    Status start();
    void actOnSignals();
    void enterScreen();
    void syncSize();
    enum class Woken { Nothing, Input, Extra };
    Woken waitForInput(int timeoutMs);  // input to read, the extra descriptor, or neither
    void drawAll();
    void drawCell(int hostRow, int column, const Cell& cell);
    void drawNotice();
    bool dropWhileTooSmall(const KeyText& key);
    void placeCursor();
    void onResize();

    CursesKeyDecoder decoder_;
    HostClock clock_;
    Hundredths reading_ = clock_.hundredths();  // the clock as the last blocking wait left it
    ByteCharacters characters_;                 // the bytes of a character read so far
    std::deque<KeyText> keys_;                  // translated keys not yet handed out
    Page shown_;                                // the page as last given to show
    // The curses screen holds shown_ (false while too small or before the first show).
    bool drawn_ = false;
    bool tooSmall_ = false;
    int hostRows_ = 0, hostColumns_ = 0;
    int leftOut_ = 0;      // the page row not drawn on a screen of 24 rows, or 0 (host_screen.h)
    int keysDropped_ = 0;  // since the notice came up
    bool hasColours_ = false;
    int extraFd_ = -1;
};

}  // namespace tvx
