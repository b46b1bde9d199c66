#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::journal {

// The text pieces the journal's lines are made of: bare words, decimal integers and quoted
// text. Every line is UTF-8 with no control characters; quoted text escapes what would not be.

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isUtf8(std::string_view bytes);
// The length of the well-formed UTF-8 character at the start of `bytes`, or 0.
std::size_t utf8CharLength(std::string_view bytes);

// `bytes` in double quotes: \" and \\ for the quote and the backslash, \r \n \t \b \e for
// Enter, line feed, Tab, Backspace and Escape, \xHH for the other control bytes, DEL and
// any byte that is not part of well-formed UTF-8. Well-formed UTF-8 is kept as it is.
std::string quote(std::string_view bytes);

struct Token {
    std::string text;  // a bare word as written, or quoted text decoded
    bool quoted = false;
};
// Splits a line into tokens separated by single blanks: bare words (printable ASCII, no
// quote) and quoted texts (which may not decode to a NUL byte). Nothing when the line is not
// so made (doubled or edge blanks, an unclosed quote, an unknown escape, a raw control byte,
// ill-formed UTF-8).
std::optional<std::vector<Token>> tokenize(std::string_view line);

// A decimal integer: an optional minus and 1 to 18 digits, nothing else.
std::optional<std::int64_t> parseInteger(std::string_view text);
// A finite double as std::to_chars writes it, in any locale.
std::optional<double> parseDouble(std::string_view text);
// The shortest text that reads back as exactly `x` (std::to_chars).
std::string doubleText(double x);

}  // namespace tvx::journal
