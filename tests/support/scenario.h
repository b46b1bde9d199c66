#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/console.h"
#include "session/context.h"
#include "session/session_state.h"
#include "shell/main_menu.h"
#include "support/files.h"
#include "support/hundredths.h"
#include "support/scripted_terminal.h"

namespace tvx::test {

// Seconds (as written in tests, e.g. 36060.5) to a clock reading in hundredths.
constexpr Hundredths secs(double s) {
    return Hundredths{static_cast<std::int64_t>(s * 100 + (s >= 0 ? 0.5 : -0.5))};
}

inline const KeyText F1 = keys::F(1), F2 = keys::F(2), F3 = keys::F(3), F4 = keys::F(4),
                     F5 = keys::F(5), F6 = keys::F(6), F7 = keys::F(7), F8 = keys::F(8),
                     F9 = keys::F(9), F10 = keys::F(10);
inline const KeyText ESC = keys::escape(), ENTER = keys::enter(), BKSP = keys::backspace();

// A fresh state, console and scripted terminal, working in a temporary folder of its own.
// Script keys at exact readings, run an operation until the script is used up, then read the
// page, the state and the files written.
//
//   Scenario s{secs(36000)};          // 10:00:00.00
//   s.press(F9).at(secs(36060)).press(F5);
//   s.run(runRaceFormat);
//   EXPECT_EQ(s.text(24, 71, 2), "33");
// Presses are delivered in the order they are scripted, so script them in order of reading.
class Scenario {
public:
    explicit Scenario(Hundredths start = secs(36000), CalendarDate date = {2026, 12, 23});

    Scenario& at(Hundredths reading);   // later presses come at this reading
    Scenario& after(Hundredths delay);  // ... at this much after the last one
    Scenario& press(const KeyText& key);
    Scenario& press(char key) { return press(KeyText(1, key)); }
    Scenario& type(std::string_view text);    // one key per character (UTF-8)
    Scenario& answer(std::string_view text);  // the characters, then Enter
    Scenario& wake();                         // the program runs up to the current reading

    // Runs the operation until the script is used up (the state and page stay for more runs).
    void run(const std::function<void(Context&)>& operation);
    // Runs an activity as the menu does: when it returns, the menu screen is drawn again.
    void runFromMenu(const std::function<void(Context&)>& activity);
    // Runs the whole program from start-up: units question, menu loop, the given activities.
    void runMenu(const MenuActions& actions = {});

    // The keyboard; after a run that the end of the script stopped, the keys as they stood
    // then, before the screen it stopped in was left.
    Keyboard& keys() { return keysAtEnd_ ? *keysAtEnd_ : con.keyboard(); }
    std::string text(int row, int column, int length) const {
        return con.page().text(row, column, length);
    }
    std::string row(int r) const { return con.page().rowText(r); }
    // Rows first..last as text, each cut of its trailing blanks, joined with '\n'.
    std::string screen(int first = 1, int last = 25) const;
    bool reverseAt(int row, int column) const { return con.page().cell(row, column).reverse; }
    std::filesystem::path dir() const { return folder_.dir; }
    std::string fileText(const std::string& name) const;  // a file written in the folder

    ScriptedTerminal term;
    Console con;
    SessionState state;
    Context ctx;

private:
    Hundredths scriptTime_;
    std::optional<Keyboard> keysAtEnd_;
    TempFolder folder_;
};

}  // namespace tvx::test
