#include "core/characters.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <iterator>

namespace tvx {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Range {
    char32_t first, last;
};

// Assigned, printable characters of width one in the scripts answers take, with the format
// and combining characters inside those blocks left out.
constexpr Range kTaken[] = {
    {0x0020, 0x007E}, {0x00A0, 0x00AC}, {0x00AE, 0x02FF},                    // Latin, IPA
    {0x0370, 0x0377}, {0x037A, 0x037F}, {0x0384, 0x038A}, {0x038C, 0x038C},  // Greek
    {0x038E, 0x03A1}, {0x03A3, 0x0482}, {0x048A, 0x052F},                    // Greek, Cyrillic
    {0x0531, 0x0556}, {0x0559, 0x058A}, {0x058D, 0x058F},                    // Armenian
    {0x10A0, 0x10C5}, {0x10C7, 0x10C7}, {0x10CD, 0x10CD}, {0x10D0, 0x10FF},  // Georgian
    {0x1C80, 0x1C88},                                                        // Cyrillic
    {0x1E00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D},  // Latin, Greek
    {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D},
    {0x1F80, 0x1FB4}, {0x1FB6, 0x1FC4}, {0x1FC6, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FDD, 0x1FEF},
    {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFE}, {0x2010, 0x2027}, {0x202F, 0x205E},  // punctuation
    {0x20A0, 0x20C0},                                                        // currency
    {0x2C60, 0x2C7F}, {0xA640, 0xA66E}, {0xA673, 0xA673}, {0xA67E, 0xA69D},  // Latin, Cyrillic
    {0xA720, 0xA7CA}, {0xA7D0, 0xA7D1}, {0xA7D3, 0xA7D3}, {0xA7D5, 0xA7D9},  // Latin
    {0xA7F2, 0xA7FF}, {0xAB30, 0xAB6B},
};

}  // namespace

bool takesCharacter(char32_t c) {
    const auto* after = std::upper_bound(std::begin(kTaken), std::end(kTaken), c,
                                         [](char32_t x, const Range& r) { return x < r.first; });
    return after != std::begin(kTaken) && c <= std::prev(after)->last;
}

char32_t nextCharacter(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int length = lead < 0x80                    ? 1
                 : lead >= 0xC2 && lead <= 0xDF ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
    if (length == 1) {
        ++pos;
        return lead;
    }
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    char32_t c = lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not characters.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return c;
}

std::optional<char32_t> characterOfKey(std::string_view key) {
    if (key.empty() || key[0] == '\0') return std::nullopt;  // extended keys start with 0
    std::size_t pos = 0;
    char32_t c = nextCharacter(key, pos);
    if (pos != key.size() || (c == kReplacement && key != "\xEF\xBF\xBD")) return std::nullopt;
    return c;
}

void appendCharacter(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string charactersOf(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) out += nextCharacter(text, pos);
    return out;
}

std::string textOf(std::u32string_view characters) {
    std::string out;
    for (char32_t c : characters) appendCharacter(out, c);
    return out;
}

int characterCount(std::string_view text) {
    int count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) nextCharacter(text, pos);
    return count;
}

std::string firstCharacters(std::string_view text, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n && pos < text.size(); ++i) nextCharacter(text, pos);
    return std::string(text.substr(0, pos));
}

std::string fittedTo(std::string_view text, int n) {
    std::string out = firstCharacters(text, n);
    out.append(static_cast<std::size_t>(std::max(0, n - characterCount(out))), ' ');
    return out;
}

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t blank; (blank = text.find(' ', start)) != std::string_view::npos;
         start = blank + 1) {
        words.emplace_back(text.substr(start, blank - start));
    }
    words.emplace_back(text.substr(start));
    return words;
}

std::vector<std::string> wrapWords(const std::vector<std::string>& words, const std::string& indent,
                                   std::size_t width) {
    std::vector<std::string> rows;
    const std::size_t lead = static_cast<std::size_t>(characterCount(indent));
    std::string row = indent;
    std::size_t length = lead;  // of the row, in characters
    for (const std::string& text : words) {
        std::u32string word = charactersOf(text);
        if (length > lead && length + 1 + word.size() > width) {
            rows.push_back(row);
            row = indent;
            length = lead;
        }
        if (length > lead) {
            row += ' ';
            ++length;
        }
        while (length + word.size() > width) {
            const std::size_t take = width - length;
            row += textOf(std::u32string_view(word).substr(0, take));
            word.erase(0, take);
            rows.push_back(row);
            row = indent;
            length = lead;
        }
        row += textOf(word);
        length += word.size();
    }
    rows.push_back(row);
    return rows;
}

std::optional<char32_t> ByteCharacters::feed(unsigned char byte) {
    pending_ += static_cast<char>(byte);
    while (!pending_.empty()) {
        std::mbstate_t state{};
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, pending_.data(), pending_.size(), &state);
        if (n == static_cast<std::size_t>(-2)) {  // a character begun: wait for its other bytes
            if (pending_.size() >= MB_LEN_MAX) pending_.clear();
            return std::nullopt;
        }
        if (n == static_cast<std::size_t>(-1)) {  // not a character: drop its first byte, look on
            pending_.erase(0, 1);
            continue;
        }
        pending_.erase(0, n == 0 ? 1 : n);
        return static_cast<char32_t>(wc);
    }
    return std::nullopt;
}

}  // namespace tvx
