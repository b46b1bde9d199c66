#include "core/curses_keys.h"

#include <utility>

#include "core/characters.h"

namespace tvx {

namespace {

constexpr int kEscapeChar = 27;
constexpr int kDeleteChar = 127;
constexpr int kScanBackTab = 15, kScanKeypadCentre = 76, kScanF11 = 133, kScanF12 = 134;
constexpr int kLongestSequence = 16;  // an unknown sequence longer than this is given up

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

KeyText CursesKeyDecoder::keyOfCode(int code) const {
    if (code <= 0) return {};
    for (auto& [c, key] : codeTable(codes_))
        if (c == code) return key;
    return {};
}

int CursesKeyDecoder::codeOf(const KeyText& key) const {
    for (auto& [c, k] : codeTable(codes_))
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

void CursesKeyDecoder::feed(bool isKeyCode, int value, std::deque<KeyText>& out) {
    switch (state_) {
    case State::Idle:
        break;
    case State::Escape:
        state_ = State::Idle;
        if (!isKeyCode && value >= '0' && value <= '9') {
            out.push_back(keys::F(value == '0' ? 10 : value - '0'));
            return;
        }
        if (!isKeyCode && (value == '[' || value == 'O')) {
            state_ = value == '[' ? State::Csi : State::Ss3;
            sequenceLength_ = 2;
            return;
        }
        out.push_back(keys::escape());
        break;
    case State::Csi:
        // Parameters and intermediates run on; a final character ends the sequence.
        if (!isKeyCode && value >= 0x20 && value <= 0x7e && ++sequenceLength_ <= kLongestSequence) {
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
    // Escape alone is a key; the start of a sequence that never finished is dropped.
    if (state_ == State::Escape) out.push_back(keys::escape());
    state_ = State::Idle;
}

const std::vector<KeySequence>& extraKeySequences() {
    static const std::vector<KeySequence> sequences = [] {
        using keys::extended;
        const std::string esc = "\033";
        std::vector<KeySequence> s;
        const char* letters = "PQRS";
        for (int n = 1; n <= 4; ++n) {
            s.push_back({esc + "O" + letters[n - 1], keys::F(n)});               // VT100, xterm
            s.push_back({esc + "[1" + std::to_string(n) + "~", keys::F(n)});     // VT220, rxvt
        }
        const char* linuxConsole = "ABCDE";
        for (int n = 1; n <= 5; ++n) s.push_back({esc + "[[" + linuxConsole[n - 1], keys::F(n)});
        const int tildeCodes[] = {15, 17, 18, 19, 20, 21};  // F5 ... F10
        for (int n = 5; n <= 10; ++n)
            s.push_back({esc + "[" + std::to_string(tildeCodes[n - 5]) + "~", keys::F(n)});
        s.push_back({esc + "[23~", extended(kScanF11)});
        s.push_back({esc + "[24~", extended(kScanF12)});
        // Cursor keys in both cursor modes, and the editing keys.
        const std::pair<char, int> arrows[] = {{'A', keys::kScanUp},
                                               {'B', keys::kScanDown},
                                               {'C', keys::kScanRight},
                                               {'D', keys::kScanLeft},
                                               {'H', keys::kScanHome},
                                               {'F', keys::kScanEnd}};
        for (auto [letter, scan] : arrows) {
            s.push_back({esc + "[" + letter, extended(scan)});
            s.push_back({esc + "O" + letter, extended(scan)});
        }
        const std::pair<const char*, int> tilde[] = {
            {"1", keys::kScanHome},   {"7", keys::kScanHome},   {"4", keys::kScanEnd},
            {"8", keys::kScanEnd},    {"2", keys::kScanInsert}, {"3", keys::kScanDelete},
            {"5", keys::kScanPageUp}, {"6", keys::kScanPageDown}};
        for (auto [digits, scan] : tilde) s.push_back({esc + "[" + digits + "~", extended(scan)});
        s.push_back({esc + "OM", keys::enter()});  // keypad Enter
        s.push_back({esc + "[Z", extended(kScanBackTab)});
        return s;
    }();
    return sequences;
}

}  // namespace tvx
