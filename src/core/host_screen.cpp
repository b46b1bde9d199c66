#include "core/host_screen.h"

#include <algorithm>

#include "core/characters.h"

namespace tvx {

namespace {

constexpr const char* kTimingGoesOn =
    "Timing goes on meanwhile. A session quit here with laps is offered back at the next start.";

bool blankRow(const Page& page, int row) {
    for (int c = 1; c <= kColumns; ++c)
        if (!(page.cell(row, c) == Cell{})) return false;
    return true;
}

}  // namespace

bool hostTooSmall(int columns, int rows) { return columns < kColumns || rows < kLeastHostRows; }

int rowLeftOut(const Page& page) {
    const int cursor = page.cursorRow();
    auto free = [&](int row) { return row != cursor && blankRow(page, row); };
    if (free(3)) return 3;
    if (free(kRows)) return kRows;
    for (int r = 1; r <= kTextRows; ++r)
        if (free(r)) return r;
    return cursor == 1 ? 2 : 1;
}

int hostRowOf(int row, int leftOut) {
    if (leftOut == 0 || row < leftOut) return row;
    return row == leftOut ? 0 : row - 1;
}

std::vector<std::string> tooSmallNotice(int columns, int rows, int keysDropped) {
    const std::string size = "Enlarge the terminal to at least " + std::to_string(kColumns) +
                             " x " + std::to_string(kLeastHostRows) + " (now " +
                             std::to_string(columns) + " x " + std::to_string(rows) + ").";
    std::string keys = "Esc quits. Keys typed now are dropped";
    if (keysDropped > 0) keys += " (" + std::to_string(keysDropped) + " so far)";
    keys += ".";
    const std::vector<std::string> paragraphs = {
        size,
        keys,
        "",
        "Drag a corner of the window or maximise it, or open one of 80 x 25:",
        "  xterm -geometry 80x25",
        "  gnome-terminal --geometry=80x25",
        "  in tmux: tmux resize-window -x 80 -y 25",
        "",
        kTimingGoesOn,
    };
    const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
    std::vector<std::string> lines;
    for (const std::string& p : paragraphs) {
        if (p.empty()) {
            lines.emplace_back();
            continue;
        }
        // A paragraph's leading blanks indent each of its rows.
        const std::size_t indent = std::min(p.find_first_not_of(' '), width - 1);
        for (std::string& line : wrapWords(wordsOf(p.substr(indent)), p.substr(0, indent), width))
            lines.push_back(line);
    }
    // Short of rows: the blank rows go first, then what does not fit.
    const std::size_t room = static_cast<std::size_t>(std::max(rows, 0));
    if (lines.size() > room) std::erase(lines, std::string());
    if (lines.size() > room) lines.resize(room);
    return lines;
}

}  // namespace tvx
