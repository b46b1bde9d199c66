#pragma once
#include <string>
#include <vector>

#include "support/scenario.h"

namespace tvx::test {

constexpr double kStart = 36000;  // 10:00:00
// A reading this many seconds after kStart.
inline Hundredths rel(double seconds) { return secs(kStart + seconds); }

// Presses of one key at the given readings (seconds after kStart), in order.
inline void marks(Scenario& s, const KeyText& key, const std::vector<double>& at) {
    for (double t : at) s.at(rel(t)).press(key);
}

// An expected row of 80 characters, drawn piece by piece at 1-based columns.
struct Row {
    std::string text = std::string(80, ' ');
    Row& put(int column, const std::string& piece) {
        text.replace(static_cast<std::size_t>(column - 1), piece.size(), piece);
        return *this;
    }
};

}  // namespace tvx::test
