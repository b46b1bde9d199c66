#include "core/line_editor.h"

#include <algorithm>

#include "core/characters.h"

namespace tvx {

LineEditor::LineEditor(Page& page, int longest)
    : page_(page),
      startRow_(page.cursorRow()),
      startColumn_(page.column() + 1 > kColumns ? kColumns : page.column() + 1) {
    // Room up to the end of row 24, less one cell for blanking a deleted character.
    int room = (kTextRows - startRow_) * kColumns + (kColumns - startColumn_ + 1) - 1;
    longest_ = std::max(0, std::min(longest, room));
    place(0);
}

void LineEditor::place(std::size_t offset) {
    int cells = startColumn_ - 1 + static_cast<int>(offset);
    page_.moveCursor(startRow_ + cells / kColumns, cells % kColumns + 1);
}

void LineEditor::redraw() {
    place(0);
    page_.put(textOf(answer_));
    if (static_cast<int>(answer_.size()) < longest_ + 1) page_.put(" ");
    place(pos_);
}

bool LineEditor::take(const KeyText& k) {
    if (k == keys::enter() || k == "\n") {
        pos_ = answer_.size();
        place(pos_);
        return true;
    }
    if (k == keys::backspace() || k == "\x7f") {
        if (pos_ > 0) answer_.erase(--pos_, 1);
    } else if (k == keys::escape()) {
        place(0);
        page_.put(std::string(answer_.size(), ' '));
        answer_.clear();
        pos_ = 0;
    } else if (k.size() == 2 && k[0] == '\0') {
        int code = static_cast<unsigned char>(k[1]);
        if (code == keys::kScanLeft && pos_ > 0) --pos_;
        else if (code == keys::kScanRight && pos_ < answer_.size()) ++pos_;
        else if (code == keys::kScanHome) pos_ = 0;
        else if (code == keys::kScanEnd) pos_ = answer_.size();
        else if (code == keys::kScanDelete && pos_ < answer_.size()) answer_.erase(pos_, 1);
    } else if (auto c = characterOfKey(k);
               c && takesCharacter(*c) && static_cast<int>(answer_.size()) < longest_) {
        answer_.insert(pos_++, 1, *c);
    }
    // Anything else (control keys, characters no cell can hold) is refused: nothing shows.
    redraw();
    return false;
}

std::string LineEditor::answer() const { return textOf(answer_); }

}  // namespace tvx
