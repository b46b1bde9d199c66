#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// Text is UTF-8 everywhere in the program: answers, the page's rows, report lines, file names.
// Every character the program takes is one column wide, so columns are counted in characters.

// Whether answers take this character: printable and one column wide (Latin, Greek, Cyrillic,
// Armenian and Georgian letters, their punctuation and currency signs). Combining marks,
// double-width and control characters are not taken.
bool takesCharacter(char32_t c);

// The next character of `text` from `pos`, which moves past it. A byte that does not start a
// well-formed character is taken alone and given as U+FFFD.
char32_t nextCharacter(std::string_view text, std::size_t& pos);
// The one character a key text carries; nothing for an extended key (character 0 and a scan
// code), for more than one character and for anything that is not well-formed.
std::optional<char32_t> characterOfKey(std::string_view key);

void appendCharacter(std::string& text, char32_t c);
std::u32string charactersOf(std::string_view text);
std::string textOf(std::u32string_view characters);

int characterCount(std::string_view text);
// The first n characters of the text (all of it when it is shorter).
std::string firstCharacters(std::string_view text, int n);
// The text cut to n characters or padded with blanks to n characters.
std::string fittedTo(std::string_view text, int n);

// The pieces of the text between single blanks.
std::vector<std::string> wordsOf(std::string_view text);
// Words over rows of at most `width` characters, each row begun with `indent`; a word longer
// than a row is carried on into the next (cut between its characters).
std::vector<std::string> wrapWords(const std::vector<std::string>& words, const std::string& indent,
                                   std::size_t width);

// Gathers the bytes a terminal sends, one at a time, into characters of the locale's encoding
// (LC_CTYPE). A byte that starts no character is dropped at once and a character cut short is
// dropped by clear(), so bad input never holds back the keys that follow it.
class ByteCharacters {
public:
    std::optional<char32_t> feed(unsigned char byte);  // the character this byte completes
    bool midCharacter() const { return !pending_.empty(); }
    void clear() { pending_.clear(); }

private:
    std::string pending_;
};

}  // namespace tvx
