#include "core/curses_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/curses_terminal.h"

namespace tvx {
namespace {

const CursesKeyCodes kCodes = CursesTerminal::keyCodes();

// One input as curses gives it, or a pause: nothing more arrived at once.
struct In {
    enum Kind { Char, Code, Pause } kind;
    int value = 0;
};
In ch(int c) { return {In::Char, c}; }
In code(int c) { return {In::Code, c}; }
const In pause{In::Pause};
const In esc = ch(27);

std::vector<KeyText> decode(const std::vector<In>& inputs) {
    CursesKeyDecoder decoder(kCodes);
    std::deque<KeyText> out;
    for (const In& in : inputs) {
        if (in.kind == In::Pause) decoder.flush(out);
        else decoder.feed(in.kind == In::Code, in.value, out);
    }
    decoder.flush(out);
    return {out.begin(), out.end()};
}

KeyText k(const char* s) { return s; }
KeyText ext(int scan) { return keys::extended(scan); }

struct Case {
    const char* what;
    std::vector<In> inputs;
    std::vector<KeyText> keys;
};

TEST(CursesKeys, TranslatesCodesCharactersAndEscapeSequences) {
    const Case cases[] = {
        // Function, cursor and editing keys by their curses code.
        {"F1", {code(kCodes.f0 + 1)}, {keys::F(1)}},
        {"F5", {code(kCodes.f0 + 5)}, {keys::F(5)}},
        {"F10", {code(kCodes.f0 + 10)}, {keys::F(10)}},
        {"F11 and F12", {code(kCodes.f0 + 11), code(kCodes.f0 + 12)}, {ext(133), ext(134)}},
        {"F13 has no use", {code(kCodes.f0 + 13)}, {}},
        {"arrows",
         {code(kCodes.up), code(kCodes.down), code(kCodes.left), code(kCodes.right)},
         {ext(72), ext(80), ext(75), ext(77)}},
        {"editing keys",
         {code(kCodes.home), code(kCodes.end), code(kCodes.pageUp), code(kCodes.pageDown),
          code(kCodes.insert), code(kCodes.del)},
         {ext(71), ext(79), ext(73), ext(81), ext(82), ext(83)}},
        {"keypad corners",
         {code(kCodes.keypadHome), code(kCodes.keypadPageDown)},
         {ext(71), ext(81)}},
        {"Enter and Backspace codes",
         {code(kCodes.enter), code(kCodes.backspace)},
         {keys::enter(), keys::backspace()}},
        // Characters.
        {"printable", {ch('a'), ch('Z'), ch(' '), ch('~')}, {k("a"), k("Z"), k(" "), k("~")}},
        {"Enter as CR or LF", {ch('\r'), ch('\n')}, {keys::enter(), keys::enter()}},
        {"Backspace as DEL or BS", {ch(127), ch(8)}, {keys::backspace(), keys::backspace()}},
        {"Tab and control keys stay keys",
         {ch(9), ch(3), ch(26), ch(28)},
         {k("\t"), k("\x03"), k("\x1a"), k("\x1c")}},
        {"NUL, C1 controls and surrogates are dropped",
         {ch(0), ch(0x85), ch(0x9b), ch(0xd800)},
         {}},
        {"other characters as UTF-8",
         {ch(0xe9), ch(0x3a9), ch(0x20ac), ch(0x6f22), ch(0x1f600)},
         {k("\u00e9"), k("\u03a9"), k("\u20ac"), k("\u6f22"), k("\U0001f600")}},
        // Escape.
        {"Escape alone", {esc, pause}, {keys::escape()}},
        {"Escape at the end of the input", {esc}, {keys::escape()}},
        {"Alt+1 is F1", {esc, ch('1')}, {keys::F(1)}},
        {"Alt+9 is F9", {esc, ch('9')}, {keys::F(9)}},
        {"Alt+0 is F10", {esc, ch('0')}, {keys::F(10)}},
        {"a digit after a pause is a digit", {esc, pause, ch('1')}, {keys::escape(), k("1")}},
        {"Escape, a pause, a letter", {esc, pause, ch('z')}, {keys::escape(), k("z")}},
        {"Escape, a pause, Escape", {esc, pause, esc, pause}, {keys::escape(), keys::escape()}},
        {"Alt+digit between keys", {ch('a'), esc, ch('2'), ch('b')}, {k("a"), keys::F(2), k("b")}},
        // Sequences curses did not know are dropped whole.
        {"unknown CSI sequence", {esc, ch('['), ch('9'), ch('9'), ch('~'), ch('a')}, {k("a")}},
        {"unknown CSI with parameters",
         {esc, ch('['), ch('1'), ch(';'), ch('5'), ch('Q'), ch('b')},
         {k("b")}},
        {"unknown SS3 sequence", {esc, ch('O'), ch('x'), ch('b')}, {k("b")}},
        {"sequence cut short by a pause", {esc, ch('['), ch('1'), pause, ch('c')}, {k("c")}},
        {"sequence broken by Enter", {esc, ch('['), ch('1'), ch('\r')}, {keys::enter()}},
        {"sequence broken by Escape", {esc, ch('['), ch('1'), esc, pause}, {keys::escape()}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.inputs), c.keys) << c.what;
}

// Alt with a key comes as Escape followed at once by the key; only the digits stand for F-keys.
TEST(CursesKeys, AltWithAnyOtherKeyIsOneExtendedKey) {
    const Case cases[] = {
        {"Alt+H, either case", {esc, ch('h'), esc, ch('H')}, {ext(35), ext(35)}},
        {"Alt+Y and Alt+X", {esc, ch('y'), esc, ch('x')}, {ext(21), ext(45)}},
        {"first and last of each letter row",
         {esc, ch('q'), esc, ch('p'), esc, ch('a'), esc, ch('l'), esc, ch('z'), esc, ch('m')},
         {ext(16), ext(25), ext(30), ext(38), ext(44), ext(50)}},
        {"punctuation by its key, shifted or not",
         {esc, ch(';'), esc, ch(':'), esc, ch('/'), esc, ch('-'), esc, ch('='), esc, ch('~')},
         {ext(39), ext(39), ext(53), ext(130), ext(131), ext(41)}},
        {"shifted digits are no F-keys", {esc, ch('!'), esc, ch(')')}, {ext(120), ext(129)}},
        {"Alt+[ and Alt+O with nothing after them",
         {esc, ch('['), pause, esc, ch('O'), pause},
         {ext(26), ext(24)}},
        {"Alt+Enter, by character or code",
         {esc, ch('\r'), esc, code(kCodes.enter)},
         {ext(28), ext(28)}},
        {"Alt+Backspace",
         {esc, ch(127), esc, ch(8), esc, code(kCodes.backspace)},
         {ext(14), ext(14), ext(14)}},
        {"Alt+Tab, Alt+Space, Ctrl+Alt+C",
         {esc, ch('\t'), esc, ch(' '), esc, ch(3)},
         {ext(165), ext(57), ext(46)}},
        {"Alt+Escape", {esc, esc, pause}, {ext(1)}},
        {"Alt+Escape, then a key on its own", {esc, esc, ch('x')}, {ext(1), k("x")}},
        {"Alt with a key curses knows",
         {esc, code(kCodes.up), esc, code(kCodes.del)},
         {ext(152), ext(163)}},
        {"Alt with a key whose sequence begins with Escape",
         {esc, esc, code(kCodes.left)},
         {ext(155)}},
        {"Alt+F1, Alt+F10, Alt+F12",
         {esc, code(kCodes.f0 + 1), esc, code(kCodes.f0 + 10), esc, code(kCodes.f0 + 12)},
         {ext(104), ext(113), ext(140)}},
        {"Alt with a character outside ASCII", {esc, ch(0xe9)}, {ext(kScanAltOther)}},
        {"Alt with a key of no use", {esc, code(kCodes.f0 + 13)}, {}},
        {"Alt+letter between keys", {ch('a'), esc, ch('h'), ch('b')}, {k("a"), ext(35), k("b")}},
        {"an unknown sequence after Escape twice is dropped",
         {esc, esc, ch('['), ch('2'), ch('5'), ch('~'), ch('a')},
         {k("a")}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.inputs), c.keys) << c.what;

    // Whatever the character, Alt with it is one extended key that no screen acts on, and the
    // letters keep apart.
    std::set<KeyText> used;
    for (int n = 1; n <= 10; ++n) used.insert(keys::F(n));
    for (int scan : {15, 71, 72, 73, 75, 76, 77, 79, 80, 81, 82, 83, 133, 134})
        used.insert(ext(scan));
    std::set<KeyText> letters;
    for (int c = 1; c < 127; ++c) {
        if ((c >= '0' && c <= '9') || c == 27) continue;
        std::vector<KeyText> got = decode({esc, ch(c)});
        ASSERT_EQ(got.size(), 1u) << "Alt with character " << c;
        EXPECT_EQ(got[0].size(), 2u) << c;
        EXPECT_EQ(got[0][0], '\0') << c;
        EXPECT_EQ(used.count(got[0]), 0u) << "Alt with character " << c << " acts as a key";
        if (c >= 'a' && c <= 'z') letters.insert(got[0]);
    }
    EXPECT_EQ(letters.size(), 26u);
}

TEST(CursesKeys, WaitsForMoreOnlyInsideASequence) {
    CursesKeyDecoder decoder(kCodes);
    std::deque<KeyText> out;
    decoder.feed(false, 'a', out);
    EXPECT_FALSE(decoder.midSequence());
    decoder.feed(false, 27, out);
    EXPECT_TRUE(decoder.midSequence());
    decoder.feed(false, '[', out);
    EXPECT_TRUE(decoder.midSequence());
    decoder.feed(false, 'Z', out);
    EXPECT_FALSE(decoder.midSequence());
    decoder.feed(false, 27, out);
    decoder.flush(out);
    EXPECT_FALSE(decoder.midSequence());
    EXPECT_EQ(std::vector<KeyText>(out.begin(), out.end()), (std::vector<KeyText>{"a", "\x1b"}));
}

TEST(CursesKeys, ExtraSequencesCoverTheTerminalFamiliesAndTranslateBack) {
    CursesKeyDecoder decoder(kCodes);
    std::set<std::string> seen;
    for (const KeySequence& s : extraKeySequences()) {
        EXPECT_TRUE(seen.insert(s.bytes).second) << "listed twice: " << s.bytes.substr(1);
        int c = decoder.codeOf(s.key);
        EXPECT_NE(c, 0) << s.bytes.substr(1);
        EXPECT_EQ(decoder.keyOfCode(c), s.key) << s.bytes.substr(1);
    }
    auto keyOf = [](const std::string& bytes) {
        for (const KeySequence& s : extraKeySequences())
            if (s.bytes == bytes) return s.key;
        return KeyText{};
    };
    const char* letters = "PQRS";
    const char* linuxLetters = "ABCD";
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(keyOf(std::string("\033O") + letters[n - 1]), keys::F(n));
        EXPECT_EQ(keyOf("\033[1" + std::to_string(n) + "~"), keys::F(n));
        EXPECT_EQ(keyOf(std::string("\033[[") + linuxLetters[n - 1]), keys::F(n));
    }
    EXPECT_EQ(keyOf("\033[21~"), keys::F(10));
}

}  // namespace
}  // namespace tvx
