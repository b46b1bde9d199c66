#pragma once
#include <array>
#include <string>
#include <string_view>

#include "core/text_sink.h"

namespace tvx {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kTextRows = 24;  // rows 1..24 scroll; row 25 is the label line

struct Cell {
    char32_t ch = U' ';    // one character of width one
    bool reverse = false;  // reverse video: only the labels of the label line use it
    bool operator==(const Cell&) const = default;
};

// The in-memory 80x25 screen every screen draws on. Positions are 1-based (row, column).
// Text is UTF-8, one character to a cell. Writing past column 80 wraps to the next row; a line
// end on row 24 scrolls rows 1..24 only.
class Page : public TextSink {
public:
    Page();

    void clearText();                      // blanks rows 1..24, cursor to (1,1)
    void moveCursor(int row, int column);  // clamped to rows 1..24, columns 1..80
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_ > kColumns ? kColumns : column_; }

    // TextSink: characters at the cursor, line ends move to the next row (scrolling on 24).
    void put(std::string_view text) override;
    void lineEnd() override;
    int column() const override { return column_ - 1; }

    // Direct cell access, used by the label line (row 25) and by readers of the page.
    const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
    void setCell(int row, int column, Cell c) { cells_[row - 1][column - 1] = c; }
    std::string rowText(int row) const;                       // the 80 characters of a row
    std::string text(int row, int column, int length) const;  // a piece of a row, as UTF-8

    bool operator==(const Page& other) const {
        return cells_ == other.cells_ && row_ == other.row_ && column_ == other.column_;
    }

private:
    void scrollText();
    std::array<std::array<Cell, kColumns>, kRows> cells_{};
    int row_ = 1;
    int column_ = 1;  // 81 means "after the last column": the next character wraps first
};

}  // namespace tvx
