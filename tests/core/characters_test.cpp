#include "core/characters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/page.h"
#include "core/types.h"

namespace tvx {
namespace {

TEST(Characters, TakenAreThePrintableOfOneColumn) {
    const char32_t taken[] = {U'a', U'~', U' ', U'é', U'ß', U'ő', U'Ω', U'ά',     U'Д',
                              U'ё', U'Ա', U'ა', U'ế', U'€', U'–', U'“', U'\u00A0'};
    const char32_t refused[] = {0,     U'\t',  0x1B,    0x7F,   0x85,   0x9B,
                                0xAD,  0x0301, 0x0483,  0x200B, 0x2028, U'漢',
                                U'あ', U'Ａ',  0x1F600, 0xFFFD, 0xD800, 0x110000};
    for (char32_t c : taken) EXPECT_TRUE(takesCharacter(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c : refused)
        EXPECT_FALSE(takesCharacter(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Characters, EveryTakenCharacterIsAKeyOfItsOwnAndNeverAnExtendedKey) {
    int count = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!takesCharacter(c)) continue;
        ++count;
        KeyText key;
        appendCharacter(key, c);
        ASSERT_NE(key[0], '\0') << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(keys::functionKeyNumber(key), 0) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(characterOfKey(key), c) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(characterCount(key), 1) << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_GT(count, 2000);
    for (int scan = 0; scan < 256; ++scan)
        EXPECT_EQ(characterOfKey(keys::extended(scan)), std::nullopt) << scan;
    EXPECT_EQ(characterOfKey("ab"), std::nullopt);
    EXPECT_EQ(characterOfKey("\x80"), std::nullopt);
    EXPECT_EQ(characterOfKey("\xC3"), std::nullopt);
    EXPECT_EQ(characterOfKey(""), std::nullopt);
}

TEST(Characters, MalformedBytesCountOneEach) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string characters;
    };
    const Case cases[] = {
        {"two, three and four bytes", "ö€\U0001F600", U"ö€\U0001F600"},
        {"a lone continuation byte", "a\x80z", U"a\uFFFDz"},
        {"an overlong form", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"past the last code point", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short", "x\xE2\x82", U"x\uFFFD\uFFFD"},
        {"cut short before a letter", "\xC3q", U"\uFFFDq"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charactersOf(c.bytes), c.characters) << c.what;
        EXPECT_EQ(characterCount(c.bytes), static_cast<int>(c.characters.size())) << c.what;
    }
}

TEST(Characters, CutsAndFieldsCountCharacters) {
    struct Case {
        const char* text;
        int n;
        const char* first;
        const char* fitted;
    };
    const Case cases[] = {
        {"Jörg Müller", 8, "Jörg Mül", "Jörg Mül"},
        {"Ελένη", 6, "Ελένη", "Ελένη "},
        {"Дмитрий", 6, "Дмитри", "Дмитри"},
        {"résumé.txt", 0, "", ""},
        {"", 3, "", "   "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstCharacters(c.text, c.n), c.first) << c.text;
        EXPECT_EQ(fittedTo(c.text, c.n), c.fitted) << c.text;
    }
}

// Switches LC_CTYPE for one test and back.
class LocaleCtype {
public:
    explicit LocaleCtype(const char* name) : old_(std::setlocale(LC_CTYPE, nullptr)) {
        ok_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~LocaleCtype() { std::setlocale(LC_CTYPE, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

std::u32string gather(ByteCharacters& in, const std::string& bytes) {
    std::u32string out;
    for (char b : bytes)
        if (auto c = in.feed(static_cast<unsigned char>(b))) out += *c;
    return out;
}

TEST(ByteCharacters, UTF8BytesBecomeCharactersAndBadBytesNeverHoldTheRest) {
    LocaleCtype utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string characters;
        bool mid;
    };
    const Case cases[] = {
        {"letters", "Jörg Ελένη Дмитрий", U"Jörg Ελένη Дмитрий", false},
        {"a byte no character starts with",
         "a\xFF"
         "b\xF6"
         "c",
         U"abc", false},
        {"a character begun, then a letter",
         "\xC3"
         "d",
         U"d", false},
        {"a character begun and waiting", "e\xE2\x82", U"e", true},
        {"a double-width character arrives whole", "漢", U"漢", false},
    };
    for (const Case& c : cases) {
        ByteCharacters in;
        EXPECT_EQ(gather(in, c.bytes), c.characters) << c.what;
        EXPECT_EQ(in.midCharacter(), c.mid) << c.what;
        in.clear();  // what the terminal does when the rest never comes
        EXPECT_EQ(gather(in, "z"), U"z") << c.what;
    }
}

TEST(ByteCharacters, TheCLocaleTakesOnlyASCII) {
    LocaleCtype c("C");
    ASSERT_TRUE(c.ok());
    ByteCharacters in;
    EXPECT_EQ(gather(in, "J\xC3\xB6rg"), U"Jrg");
    EXPECT_FALSE(in.midCharacter());
}

TEST(PageCells, OneCharacterToACell) {
    Page page;
    page.moveCursor(3, 1);
    // Control characters show as blanks; what no cell can hold (double width, combining,
    // malformed) shows as "?", one cell each, so the columns after it stay where they were.
    page.put("Jörg\x01漢e\u0301\xFF|");
    EXPECT_EQ(page.text(3, 1, 10), "Jörg ?e??|");
    EXPECT_EQ(page.column(), 10);
    EXPECT_EQ(page.cell(3, 2).ch, U'ö');
    page.moveCursor(4, 75);
    page.put("Дмитрий");  // wraps after column 80 by characters
    EXPECT_EQ(page.text(4, 75, 6), "Дмитри");
    EXPECT_EQ(page.text(5, 1, 2), "й ");
}

}  // namespace
}  // namespace tvx
