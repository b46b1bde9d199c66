/*
 * Turns values into the text of a journal line and back. Writing goes through quote and
 * doubleText, which give plain characters with no raw control bytes. Reading starts with tokenize,
 * which checks the whole line before it splits it at single blanks and decodes the quoted parts;
 * the number parsers then take a token's text. One table of escapes serves both directions, and
 * the readers answer malformed input with nothing instead of a partial value. No state is kept
 * between calls.
 */
#include "store/journal_text.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace tvx::journal {

// The length in bytes of the UTF-8 character at the start of `s`, or 0 when `s` is empty, cut
// short or malformed there.
std::size_t utf8CharLength(std::string_view s) {
    if (s.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    // 0xc0 and 0xc1 are left out because they could only begin overlong forms; a continuation byte
    // (0x80 to 0xbf) cannot begin a character either, so both end in the 0 below.
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        length = 2;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        length = 3;
        if (b0 == 0xe0) low = 0xa0;   // no overlong forms
        if (b0 == 0xed) high = 0x9f;  // no surrogates
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        length = 4;
        if (b0 == 0xf0) low = 0x90;
        if (b0 == 0xf4) high = 0x8f;  // at most U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads of the later bytes, which do not check the size themselves.
    if (s.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

bool isUtf8(std::string_view s) {
    while (!s.empty()) {
        std::size_t n = utf8CharLength(s);
        if (n == 0) return false;
        s.remove_prefix(n);
    }
    return true;
}

namespace {

// The bytes written as a backslash and a letter, and their letters.
constexpr std::pair<char, char> kEscapes[] = {
    {'"', '"'}, {'\\', '\\'}, {'\r', 'r'}, {'\n', 'n'}, {'\t', 't'}, {'\b', 'b'}, {'\x1b', 'e'},
};

// '\0' means that the byte has no letter; no entry of the table uses it as one.
char escapeLetterOf(char byte) {
    for (auto [b, letter] : kEscapes) {
        if (b == byte) return letter;
    }
    return '\0';
}

std::optional<char> byteOfEscapeLetter(char letter) {
    for (auto [b, l] : kEscapes) {
        if (l == letter) return b;
    }
    return std::nullopt;
}

}  // namespace

// Takes any bytes, valid UTF-8 or not: whole multibyte characters are copied as they are, and a
// stray byte becomes a hex escape, so a lone 0xC3 is written \xC3.
std::string quote(std::string_view s) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out = "\"";
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s[0]);
        // A malformed byte gives 0 here and falls through to the escapes, where just that one byte
        // is consumed before decoding is tried again.
        std::size_t n = c < 0x80 ? 1 : utf8CharLength(s);
        if (n > 1) {
            out.append(s.substr(0, n));
            s.remove_prefix(n);
            continue;
        }
        s.remove_prefix(1);
        if (char letter = escapeLetterOf(static_cast<char>(c))) {
            out += '\\';
            out += letter;
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes the quoted text starting at line[pos] (the opening quote); pos ends after the
// closing quote. Nothing when malformed.
std::optional<std::string> unquote(std::string_view line, std::size_t& pos) {
    std::string out;
    ++pos;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return std::nullopt;
        char e = line[pos++];
        if (e == 'x') {
            // Both digits must be there before they are read.
            if (pos + 2 > line.size()) return std::nullopt;
            int h = hexValue(line[pos]), l = hexValue(line[pos + 1]);
            if (h < 0 || l < 0 || (h == 0 && l == 0)) return std::nullopt;
            // For \x1B, h is 1 and l is 11, which gives byte 27. The decoded text can therefore
            // hold bytes that are not UTF-8, although the line itself is.
            out += static_cast<char>(h * 16 + l);
            pos += 2;
        } else if (auto byte = byteOfEscapeLetter(e)) {
            out += *byte;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;  // no closing quote
}

}  // namespace

// An empty line gives an empty list, not a failure. The flag in each token tells quoted text from
// bare, so "12" in quotes stays distinct from a bare 12.
std::optional<std::vector<Token>> tokenize(std::string_view line) {
    if (!isUtf8(line)) return std::nullopt;
    for (char c : line) {
        unsigned char u = static_cast<unsigned char>(c);
        // Holds inside quotes too: a tab must arrive as \t, never raw.
        if (u < 0x20 || u == 0x7f) return std::nullopt;
    }
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (!tokens.empty()) {
            // Also refuses text stuck to a closing quote, as in "a"b.
            if (line[pos] != ' ') return std::nullopt;
            ++pos;
        }
        if (pos >= line.size()) return std::nullopt;  // a blank at the end
        if (line[pos] == '"') {
            auto text = unquote(line, pos);
            if (!text) return std::nullopt;
            tokens.push_back({std::move(*text), true});
            continue;
        }
        std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ') {
            unsigned char u = static_cast<unsigned char>(line[pos]);
            // Bare tokens are ASCII only; other characters need quotes.
            if (u > 0x7e || line[pos] == '"') return std::nullopt;
            ++pos;
        }
        if (pos == start) return std::nullopt;  // two blanks in a row, or one at the start
        tokens.push_back({std::string(line.substr(start, pos - start)), false});
    }
    return tokens;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    // Eighteen digits always fit in 64 bits, so the conversion cannot overflow. The sign is not
    // counted.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", hence the finite check; comparing `end` refuses
    // trailing text such as "1.5x".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string doubleText(double x) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

}  // namespace tvx::journal
