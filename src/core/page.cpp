#include "core/page.h"

#include <algorithm>

#include "core/characters.h"

namespace tvx {

Page::Page() = default;

void Page::clearText() {
    for (int r = 0; r < kTextRows; ++r) cells_[r].fill(Cell{});
    row_ = 1;
    column_ = 1;
}

void Page::moveCursor(int row, int column) {
    row_ = std::clamp(row, 1, kTextRows);
    column_ = std::clamp(column, 1, kColumns);
}

void Page::put(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // Most text is ASCII: taken as it is, without decoding or a look-up.
        const auto byte = static_cast<unsigned char>(text[pos]);
        char32_t c = byte < 0x80 ? char32_t{byte} : nextCharacter(text, pos);
        if (byte < 0x80) ++pos;
        if (column_ > kColumns) lineEnd();
        // Only characters of one column reach the page: a control character shows as a blank,
        // anything else that no cell can hold as "?".
        if (byte < 0x80 ? (c < 0x20 || c == 0x7F) : !takesCharacter(c)) c = c < 0x80 ? U' ' : U'?';
        cells_[row_ - 1][column_ - 1] = Cell{c, false};
        ++column_;
    }
}

void Page::lineEnd() {
    column_ = 1;
    if (row_ < kTextRows) {
        ++row_;
    } else {
        scrollText();
    }
}

void Page::scrollText() {
    for (int r = 0; r + 1 < kTextRows; ++r) cells_[r] = cells_[r + 1];
    cells_[kTextRows - 1].fill(Cell{});
}

std::string Page::rowText(int row) const { return text(row, 1, kColumns); }

std::string Page::text(int row, int column, int length) const {
    std::string out;
    if (row < 1 || row > kRows) return out;
    for (int c = column; c < column + length && c <= kColumns; ++c) {
        if (c >= 1) appendCharacter(out, cells_[row - 1][c - 1].ch);
    }
    return out;
}

}  // namespace tvx
