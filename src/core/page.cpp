#include "core/page.h"

#include <algorithm>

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
    for (char c : text) {
        if (column_ > kColumns) lineEnd();
        // Only printable characters reach the page; anything else shows as a blank.
        unsigned char u = static_cast<unsigned char>(c);
        cells_[row_ - 1][column_ - 1] = Cell{(u >= 32 && u < 127) ? c : ' ', false};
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
        if (c >= 1) out += cells_[row - 1][c - 1].ch;
    }
    return out;
}

}  // namespace tvx
