#pragma once
#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>

namespace tvx {

// Clock readings and durations in whole hundredths of a second. Integer arithmetic keeps every
// difference, sum and cut to tenths exact, however late in the day or long the session. A
// clock reading is the duration since the midnight that began the day of start-up.
using Hundredths = std::chrono::duration<std::int64_t, std::centi>;
using Seconds = std::chrono::duration<std::int64_t>;
using Minutes = std::chrono::duration<std::int64_t, std::ratio<60>>;

// A key as the program knows it: one character for ordinary keys (Escape 27, Enter 13,
// Backspace 8), or the character 0 followed by the PC scan code for extended keys.
using KeyText = std::string;

namespace keys {
inline KeyText extended(int scanCode) { return KeyText{'\0', static_cast<char>(scanCode)}; }
inline KeyText F(int n) { return extended(58 + n); }  // F1 = 59 ... F10 = 68
constexpr int kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
constexpr int kScanHome = 71, kScanEnd = 79, kScanPageUp = 73, kScanPageDown = 81;
constexpr int kScanInsert = 82, kScanDelete = 83;
constexpr char kEscape = 27, kEnter = 13, kBackspace = 8;
inline KeyText escape() { return KeyText(1, kEscape); }
inline KeyText enter() { return KeyText(1, kEnter); }
inline KeyText backspace() { return KeyText(1, kBackspace); }
// The function-key number 1..10 of a key text, or 0 when it is not F1..F10.
inline int functionKeyNumber(const KeyText& k) {
    if (k.size() == 2 && k[0] == '\0') {
        int code = static_cast<unsigned char>(k[1]);
        if (code >= 59 && code <= 68) return code - 58;
    }
    return 0;
}
}  // namespace keys

}  // namespace tvx
