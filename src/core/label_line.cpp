#include "core/label_line.h"

#include "core/characters.h"

namespace tvx {

std::string keyLineText(const LabelLine::Labels& labels) {
    std::string line;
    for (int n = 1; n <= 10; ++n) {
        line += std::to_string(n) + fittedTo(labels[n], n == 10 ? 5 : 6) + " ";
    }
    return line;
}

void LabelLine::set(Page& page, int n, std::string_view text) {
    if (n < 1 || n > 10) return;
    labels_[n] = firstCharacters(text, 15);
    redraw(page);
}

void LabelLine::redraw(Page& page) const {
    if (shown_) draw(page);
}

void LabelLine::draw(Page& page) const {
    std::u32string line = charactersOf(keyLineText(labels_));
    int column = 1;
    for (int n = 1; n <= 10; ++n) {
        int numberWidth = n == 10 ? 2 : 1;
        int labelWidth = n == 10 ? 5 : 6;
        bool labelled = !labels_[n].empty();
        for (int i = 0; i < 8; ++i, ++column) {
            bool inLabel = i >= numberWidth && i < numberWidth + labelWidth;
            page.setCell(kRows, column, Cell{line[column - 1], labelled && inLabel});
        }
    }
}

void LabelLine::show(Page& page) {
    shown_ = true;
    draw(page);
}

void LabelLine::hide(Page& page) {
    shown_ = false;
    for (int c = 1; c <= kColumns; ++c) page.setCell(kRows, c, Cell{});
}

}  // namespace tvx
