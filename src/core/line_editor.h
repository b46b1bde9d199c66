#pragma once
#include <string>

#include "core/page.h"
#include "core/types.h"

namespace tvx {

// The answer line of a question, edited in place on the page from the cursor on: characters
// are inserted at the cursor, Backspace and Delete remove one, Left, Right, Home and End move,
// Escape empties the line, Enter ends it. The answer takes every character one cell holds, up
// to `longest` of them; any other key is refused as it is typed and shows nothing.
class LineEditor {
public:
    LineEditor(Page& page, int longest);

    // Takes one key; true when it ended the line (the cursor is then after the answer).
    bool take(const KeyText& key);
    std::string answer() const;

private:
    void place(std::size_t offset);
    void redraw();
    Page& page_;
    int startRow_, startColumn_, longest_;
    std::u32string answer_;  // one character to a cell
    std::size_t pos_ = 0;
};

}  // namespace tvx
