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
         {code(kCodes.keypadHome), code(kCodes.keypadPageDown)}, {ext(71), ext(81)}},
        {"Enter and Backspace codes",
         {code(kCodes.enter), code(kCodes.backspace)}, {keys::enter(), keys::backspace()}},
        // Characters.
        {"printable", {ch('a'), ch('Z'), ch(' '), ch('~')}, {k("a"), k("Z"), k(" "), k("~")}},
        {"Enter as CR or LF", {ch('\r'), ch('\n')}, {keys::enter(), keys::enter()}},
        {"Backspace as DEL or BS", {ch(127), ch(8)}, {keys::backspace(), keys::backspace()}},
        {"Tab and control keys stay keys",
         {ch(9), ch(3), ch(26), ch(28)}, {k("\t"), k("\x03"), k("\x1a"), k("\x1c")}},
        {"NUL, C1 controls and surrogates are dropped", {ch(0), ch(0x85), ch(0x9b), ch(0xd800)}, {}},
        {"other characters as UTF-8", {ch(0xe9), ch(0x3a9), ch(0x20ac), ch(0x6f22), ch(0x1f600)},
         {k("\u00e9"), k("\u03a9"), k("\u20ac"), k("\u6f22"), k("\U0001f600")}},
        // Escape.
        {"Escape alone", {esc, pause}, {keys::escape()}},
        {"Escape at the end of the input", {esc}, {keys::escape()}},
        {"Alt+1 is F1", {esc, ch('1')}, {keys::F(1)}},
        {"Alt+9 is F9", {esc, ch('9')}, {keys::F(9)}},
        {"Alt+0 is F10", {esc, ch('0')}, {keys::F(10)}},
        {"a digit after a pause is a digit", {esc, pause, ch('1')}, {keys::escape(), k("1")}},
        {"Escape then a letter", {esc, ch('z')}, {keys::escape(), k("z")}},
        {"Escape twice", {esc, esc, pause}, {keys::escape(), keys::escape()}},
        {"Escape then a known key", {esc, code(kCodes.up)}, {keys::escape(), ext(72)}},
        {"Alt+digit between keys", {ch('a'), esc, ch('2'), ch('b')}, {k("a"), keys::F(2), k("b")}},
        // Sequences curses did not know are dropped whole.
        {"unknown CSI sequence", {esc, ch('['), ch('9'), ch('9'), ch('~'), ch('a')}, {k("a")}},
        {"unknown CSI with parameters",
         {esc, ch('['), ch('1'), ch(';'), ch('5'), ch('Q'), ch('b')}, {k("b")}},
        {"unknown SS3 sequence", {esc, ch('O'), ch('x'), ch('b')}, {k("b")}},
        {"sequence cut short by a pause", {esc, ch('['), pause, ch('c')}, {k("c")}},
        {"sequence broken by Enter", {esc, ch('['), ch('1'), ch('\r')}, {keys::enter()}},
        {"sequence broken by Escape", {esc, ch('['), ch('1'), esc, pause}, {keys::escape()}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.inputs), c.keys) << c.what;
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
