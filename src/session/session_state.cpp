#include "session/session_state.h"

namespace tvx {

const std::string& SessionState::history(int i, int n) const {
    static const std::string empty;
    const auto& column = historyLine[i];
    if (n < 1 || static_cast<std::size_t>(n) >= column.size()) return empty;
    return column[n];
}

void SessionState::setHistory(int i, int n, std::string line) {
    auto& column = historyLine[i];
    if (n < 1) return;
    if (column.size() <= static_cast<std::size_t>(n))
        column.resize(static_cast<std::size_t>(n) + 1);
    column[n] = std::move(line);
}

}  // namespace tvx
