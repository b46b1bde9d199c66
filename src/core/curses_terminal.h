#pragma once
#include <chrono>
#include <cstdint>
#include <deque>

#include "core/characters.h"
#include "core/curses_keys.h"
#include "core/terminal.h"

namespace tvx {

// The real terminal, on curses. One at a time: it owns the host terminal from construction to
// destruction and puts it back however the program ends (return, exit, SIGTERM, SIGHUP, a
// crash signal). Raw mode, so Ctrl+C, Ctrl+Z and Ctrl+\ are keys like any other.
//     CursesTerminal terminal;
//     Console console{terminal};
class CursesTerminal : public Terminal {
public:
    CursesTerminal();
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    Hundredths clock() override;
    CalendarDate startDate() override { return startDate_; }
    std::optional<KeyText> waitKey(Hundredths until) override;
    void show(const Page& page) override;

    // The key codes of the curses library this terminal is built on.
    static CursesKeyCodes keyCodes();

private:
    void drawAll();
    void drawCell(int row, int column, const Cell& cell);
    void placeCursor();
    void onResize();
    std::int64_t nowMicros() const;  // since the midnight that began the day of start-up

    CursesKeyDecoder decoder_;
    ByteCharacters characters_;  // the bytes of a character read so far
    std::deque<KeyText> keys_;  // translated keys not yet handed out
    std::chrono::steady_clock::time_point startTick_;
    std::int64_t startMicros_ = 0;  // microseconds since the local midnight at startTick_
    CalendarDate startDate_;
    Page shown_;           // the page as last given to show
    bool drawn_ = false;   // the curses screen holds shown_ (false while too small or before the first show)
    bool tooSmall_ = false;
    bool hasColours_ = false;
};

}  // namespace tvx
