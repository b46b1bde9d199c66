#pragma once
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/types.h"

namespace tvx {

// The key codes curses reports for the special keys, filled in by the terminal from its curses
// header, so that the translation below needs no curses header of its own.
struct CursesKeyCodes {
    int f0 = 0;  // F(n) is f0 + n
    int enter = 0, backspace = 0, backTab = 0;
    int up = 0, down = 0, left = 0, right = 0;
    int home = 0, end = 0, pageUp = 0, pageDown = 0, insert = 0, del = 0;
    // The keypad's corners and centre, as some terminals report them with the keypad on.
    int keypadHome = 0, keypadPageUp = 0, keypadCentre = 0, keypadEnd = 0, keypadPageDown = 0;
};

// Turns what curses reads (key codes and characters) into the program's key texts.
// Terminals send Alt with a key as Escape followed at once by that key (xterm does so while the
// terminal asks it to; see CursesTerminal). So Escape is held back until the next input or until
// nothing more comes at once (the caller reads on without waiting while midSequence() and calls
// flush when nothing is there):
// - Escape alone is Escape;
// - Escape followed at once by a digit is Alt+digit, standing for F1 ... F9 (digits 1 to 9)
//   and F10 (0), for terminals that keep the function keys for themselves;
// - Escape followed at once by "[" or "O" starts a sequence curses did not know: the whole
//   sequence is dropped, rather than read as Escape and a few stray characters; "[" or "O"
//   with nothing after it is Alt with that key;
// - Escape followed at once by any other key is Alt with that key: one extended key (altKeyOf),
//   never Escape and then the key. Escape twice is Alt+Escape, or Alt with a key whose own
//   sequence begins with Escape.
class CursesKeyDecoder {
public:
    explicit CursesKeyDecoder(const CursesKeyCodes& codes);

    // One input: a curses key code (isKeyCode) or a character. Completed keys go to `out`.
    void feed(bool isKeyCode, int value, std::deque<KeyText>& out);
    // Nothing more came at once: a held-back Escape is a lone Escape.
    void flush(std::deque<KeyText>& out);
    bool midSequence() const { return state_ != State::Idle; }

    // The key text of one curses key code, or empty when the program has no use for it.
    KeyText keyOfCode(int code) const;
    // The key text of one character; Escape is given as itself here. Empty when unused.
    static KeyText keyOfChar(int ch);
    // The extended key of Alt with the key given by one input (a curses key code or a
    // character), as the PC keyboard numbers it; kScanAltOther where it has no number of its
    // own. Empty for a key code the program has no use for.
    KeyText altKeyOf(bool isKeyCode, int value) const;
    // The curses key code that stands for `key` (0 when none), for teaching curses sequences.
    int codeOf(const KeyText& key) const;

private:
    void startSequence(int introducer, bool afterEscapeTwice);

    enum class State { Idle, Escape, EscapeEscape, Csi, Ss3 };
    std::vector<std::pair<int, KeyText>> codeTable_;  // curses code and key text, built once
    State state_ = State::Idle;
    int sequenceLength_ = 0;
    bool altSequence_ = false;  // the sequence in Csi or Ss3 came after Escape twice
};

// The extended key of Alt with a key the PC keyboard has no Alt number for (a character
// outside ASCII, say).
constexpr int kScanAltOther = 0xff;

// Byte sequences of common terminal families for the function, cursor and editing keys, taught
// to curses where the terminal description lacks them.
struct KeySequence {
    std::string bytes;
    KeyText key;
};
const std::vector<KeySequence>& extraKeySequences();

}  // namespace tvx
