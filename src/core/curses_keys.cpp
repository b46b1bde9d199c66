#include "core/curses_keys.h"

#include <cstring>
#include <utility>

#include "core/characters.h"

namespace tvx {

namespace {

constexpr int kEscapeChar = 27;
constexpr int kDeleteChar = 127;
constexpr int kScanBackTab = 15, kScanKeypadCentre = 76, kScanF11 = 133, kScanF12 = 134;
constexpr int kLongestSequence = 16;  // an unknown sequence longer than this is given up

// The PC keyboard's numbers for Alt with a key.
constexpr int kScanAltEscape = 1, kScanAltBackspace = 14, kScanAltEnter = 28, kScanAltSpace = 57;
constexpr int kScanAltTab = 165;
constexpr int kAltF1Offset = 45;       // Alt+F1 ... Alt+F10 are 104 ... 113
constexpr int kAltF11Offset = 6;       // Alt+F11, Alt+F12 are 139, 140
constexpr int kAltEditingOffset = 80;  // Alt+Home (151) ... Alt+Delete (163)
// Alt with a character key has the number of its key, shifted or not, row by row.
struct AltRow {
    const char* plain;
    const char* shifted;
    int first;
};
constexpr AltRow kAltRows[] = {{"qwertyuiop[]", "QWERTYUIOP{}", 16},
                               {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
                               {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
                               {"1234567890-=", "!@#$%^&*()_+", 120}};

// The special keys the program knows, by their curses code.
std::vector<std::pair<int, KeyText>> codeTable(const CursesKeyCodes& c) {
    std::vector<std::pair<int, KeyText>> table;
    for (int n = 1; n <= 10; ++n) table.emplace_back(c.f0 + n, keys::F(n));
    table.emplace_back(c.f0 + 11, keys::extended(kScanF11));
    table.emplace_back(c.f0 + 12, keys::extended(kScanF12));
    table.emplace_back(c.enter, keys::enter());
    table.emplace_back(c.backspace, keys::backspace());
    table.emplace_back(c.backTab, keys::extended(kScanBackTab));
    table.emplace_back(c.up, keys::extended(keys::kScanUp));
    table.emplace_back(c.down, keys::extended(keys::kScanDown));
    table.emplace_back(c.left, keys::extended(keys::kScanLeft));
    table.emplace_back(c.right, keys::extended(keys::kScanRight));
    table.emplace_back(c.home, keys::extended(keys::kScanHome));
    table.emplace_back(c.end, keys::extended(keys::kScanEnd));
    table.emplace_back(c.pageUp, keys::extended(keys::kScanPageUp));
    table.emplace_back(c.pageDown, keys::extended(keys::kScanPageDown));
    table.emplace_back(c.insert, keys::extended(keys::kScanInsert));
    table.emplace_back(c.del, keys::extended(keys::kScanDelete));
    table.emplace_back(c.keypadHome, keys::extended(keys::kScanHome));
    table.emplace_back(c.keypadPageUp, keys::extended(keys::kScanPageUp));
    table.emplace_back(c.keypadCentre, keys::extended(kScanKeypadCentre));
    table.emplace_back(c.keypadEnd, keys::extended(keys::kScanEnd));
    table.emplace_back(c.keypadPageDown, keys::extended(keys::kScanPageDown));
    return table;
}

void push(std::deque<KeyText>& out, KeyText key) {
    if (!key.empty()) out.push_back(std::move(key));
}

}  // namespace

CursesKeyDecoder::CursesKeyDecoder(const CursesKeyCodes& codes) : codeTable_(codeTable(codes)) {}

KeyText CursesKeyDecoder::keyOfCode(int code) const {
    if (code <= 0) return {};
    for (const auto& [c, key] : codeTable_)
        if (c == code) return key;
    return {};
}

int CursesKeyDecoder::codeOf(const KeyText& key) const {
    for (const auto& [c, k] : codeTable_)
        if (k == key) return c;
    return 0;
}

KeyText CursesKeyDecoder::keyOfChar(int ch) {
    if (ch == '\r' || ch == '\n') return keys::enter();
    if (ch == kDeleteChar || ch == keys::kBackspace) return keys::backspace();
    // Control characters (Tab, Ctrl+C, Ctrl+Z, Ctrl+\ ...) and printable ASCII as themselves.
    // NUL would look like the start of an extended key.
    if (ch > 0 && ch < kDeleteChar) return KeyText(1, static_cast<char>(ch));
    // Any other character as UTF-8, which never contains a 0 byte, so it is never taken for an
    // extended key; what the answers cannot take is refused there.
    if (ch >= 0xA0 && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF)) {
        KeyText key;
        appendCharacter(key, static_cast<char32_t>(ch));
        return key;
    }
    return {};
}

KeyText CursesKeyDecoder::altKeyOf(bool isKeyCode, int value) const {
    using keys::extended;
    if (isKeyCode) {
        KeyText key = keyOfCode(value);
        if (key.size() == 1) return altKeyOf(false, static_cast<unsigned char>(key[0]));
        if (key.size() != 2) return {};
        int scan = static_cast<unsigned char>(key[1]);
        if (keys::functionKeyNumber(key) != 0) return extended(scan + kAltF1Offset);
        if (scan == kScanF11 || scan == kScanF12) return extended(scan + kAltF11Offset);
        if (scan >= keys::kScanHome && scan <= keys::kScanDelete)
            return extended(scan + kAltEditingOffset);
        if (scan == kScanBackTab) return extended(kScanAltTab);
        return extended(kScanAltOther);
    }
    if (value == '\r' || value == '\n') return extended(kScanAltEnter);
    if (value == kDeleteChar || value == keys::kBackspace) return extended(kScanAltBackspace);
    if (value == '\t') return extended(kScanAltTab);
    if (value == kEscapeChar) return extended(kScanAltEscape);
    if (value == ' ') return extended(kScanAltSpace);
    if (value >= 1 && value <= 26) value += 'a' - 1;  // Ctrl+Alt+letter: the letter's number
    if (value > 0 && value < kDeleteChar) {
        for (const AltRow& row : kAltRows) {
            for (const char* keysOfRow : {row.plain, row.shifted}) {
                const char* at = std::strchr(keysOfRow, value);
                if (at) return extended(row.first + static_cast<int>(at - keysOfRow));
            }
        }
    }
    return extended(kScanAltOther);
}

void CursesKeyDecoder::startSequence(int introducer, bool afterEscapeTwice) {
    state_ = introducer == '[' ? State::Csi : State::Ss3;
    sequenceLength_ = 2;
    altSequence_ = afterEscapeTwice;
}

void CursesKeyDecoder::feed(bool isKeyCode, int value, std::deque<KeyText>& out) {
    switch (state_) {
        case State::Idle: break;
        case State::Escape:
            state_ = State::Idle;
            if (!isKeyCode && value >= '0' && value <= '9') {
                out.push_back(keys::F(value == '0' ? 10 : value - '0'));
                return;
            }
            if (!isKeyCode && (value == '[' || value == 'O')) {
                startSequence(value, false);
                return;
            }
            if (!isKeyCode && value == kEscapeChar) {
                state_ = State::EscapeEscape;
                return;
            }
            push(out, altKeyOf(isKeyCode, value));
            return;
        case State::EscapeEscape:
            state_ = State::Idle;
            if (!isKeyCode && (value == '[' || value == 'O')) {
                startSequence(value, true);
                return;
            }
            if (isKeyCode) {
                push(out, altKeyOf(true, value));
                return;
            }
            out.push_back(altKeyOf(false, kEscapeChar));
            break;  // then this input on its own
        case State::Csi:
            // Parameters and intermediates run on; a final character ends the sequence.
            if (!isKeyCode && value >= 0x20 && value <= 0x7e &&
                ++sequenceLength_ <= kLongestSequence) {
                if (value >= 0x40) state_ = State::Idle;
                return;
            }
            state_ = State::Idle;  // not a sequence after all: what came so far is dropped
            break;
        case State::Ss3:
            state_ = State::Idle;
            if (!isKeyCode && value >= 0x20 && value <= 0x7e) return;
            break;
    }
    if (isKeyCode) {
        push(out, keyOfCode(value));
    } else if (value == kEscapeChar) {
        state_ = State::Escape;
    } else {
        push(out, keyOfChar(value));
    }
}

void CursesKeyDecoder::flush(std::deque<KeyText>& out) {
    // Escape alone is a key, and so is Alt with Escape, "[" or "O"; the start of a sequence that
    // never finished is dropped.
    switch (state_) {
        case State::Idle: break;
        case State::Escape: out.push_back(keys::escape()); break;
        case State::EscapeEscape: out.push_back(altKeyOf(false, kEscapeChar)); break;
        case State::Csi:
            if (sequenceLength_ == 2 && !altSequence_) out.push_back(altKeyOf(false, '['));
            break;
        case State::Ss3:
            if (!altSequence_) out.push_back(altKeyOf(false, 'O'));
            break;
    }
    state_ = State::Idle;
}

const std::vector<KeySequence>& extraKeySequences() {
    static const std::vector<KeySequence> sequences = [] {
        using keys::extended;
        const std::string esc = "\033";
        std::vector<KeySequence> s;
        const char* letters = "PQRS";
        for (int n = 1; n <= 4; ++n) {
            s.push_back({esc + "O" + letters[n - 1], keys::F(n)});            // VT100, xterm
            s.push_back({esc + "[1" + std::to_string(n) + "~", keys::F(n)});  // VT220, rxvt
        }
        const char* linuxConsole = "ABCDE";
        for (int n = 1; n <= 5; ++n) s.push_back({esc + "[[" + linuxConsole[n - 1], keys::F(n)});
        const int tildeCodes[] = {15, 17, 18, 19, 20, 21};  // F5 ... F10
        for (int n = 5; n <= 10; ++n)
            s.push_back({esc + "[" + std::to_string(tildeCodes[n - 5]) + "~", keys::F(n)});
        s.push_back({esc + "[23~", extended(kScanF11)});
        s.push_back({esc + "[24~", extended(kScanF12)});
        // Cursor keys in both cursor modes, and the editing keys.
        const std::pair<char, int> arrows[] = {{'A', keys::kScanUp},    {'B', keys::kScanDown},
                                               {'C', keys::kScanRight}, {'D', keys::kScanLeft},
                                               {'H', keys::kScanHome},  {'F', keys::kScanEnd}};
        for (auto [letter, scan] : arrows) {
            s.push_back({esc + "[" + letter, extended(scan)});
            s.push_back({esc + "O" + letter, extended(scan)});
        }
        const std::pair<const char*, int> tilde[] = {
            {"1", keys::kScanHome},   {"7", keys::kScanHome},    {"4", keys::kScanEnd},
            {"8", keys::kScanEnd},    {"2", keys::kScanInsert},  {"3", keys::kScanDelete},
            {"5", keys::kScanPageUp}, {"6", keys::kScanPageDown}};
        for (auto [digits, scan] : tilde) s.push_back({esc + "[" + digits + "~", extended(scan)});
        s.push_back({esc + "OM", keys::enter()});  // keypad Enter
        s.push_back({esc + "[Z", extended(kScanBackTab)});
        return s;
    }();
    return sequences;
}

}  // namespace tvx
