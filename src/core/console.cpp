#include "core/console.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/characters.h"

namespace tvx {

void Console::clearScreen() {
    page_.clearText();
    if (keyLineShown_) drawKeyLine();
}

void Console::writeLineFitted(std::string_view text) {
    page_.put(firstCharacters(text, kColumns - page_.column()));
    page_.lineEnd();
}

void Console::writeAt(int row, int column, std::string_view text) {
    page_.moveCursor(row, column);
    page_.put(text);
}

void Console::idleUntil(Hundredths until) {
    if (keyboard_.serviceKeyEvents()) return;  // something ran: let the caller look again first
    // A press read but held for the caller's next pass: no sleep, that pass delivers it now.
    if (keyboard_.pressUndelivered()) return;
    terminal_.show(page_);
    if (keyboard_.waitFor(until)) keyboard_.serviceKeyEvents();
}

KeyText Console::waitAnyKey() {
    for (;;) {
        if (auto k = readKey()) return *k;
        terminal_.show(page_);
        keyboard_.waitFor(kForever);
    }
}

int Console::waitForDigitKey() {
    for (;;) {
        KeyText k = waitAnyKey();
        if (k.size() == 1 && k[0] >= '1' && k[0] <= '9') return k[0] - '0';
    }
}

std::string Console::readAnswerLine() {
    const int startRow = page_.cursorRow();
    const int startColumn = page_.column() + 1 > kColumns ? kColumns : page_.column() + 1;
    // Room up to the end of row 24, less one cell for blanking a deleted character.
    int room = (kTextRows - startRow) * kColumns + (kColumns - startColumn + 1) - 1;
    const int longest = std::max(0, std::min(kLongestAnswer, room));
    std::u32string answer;  // one character to a cell
    std::size_t pos = 0;
    auto place = [&](std::size_t offset) {
        int cells = startColumn - 1 + static_cast<int>(offset);
        page_.moveCursor(startRow + cells / kColumns, cells % kColumns + 1);
    };
    auto redraw = [&]() {
        place(0);
        page_.put(textOf(answer));
        if (static_cast<int>(answer.size()) < longest + 1) page_.put(" ");
        place(pos);
    };
    place(0);
    for (;;) {
        KeyText k = waitAnyKey();
        if (k == keys::enter() || k == "\n") break;
        if (k == keys::backspace() || k == "\x7f") {
            if (pos > 0) answer.erase(--pos, 1);
        } else if (k == keys::escape()) {
            place(0);
            page_.put(std::string(answer.size(), ' '));
            answer.clear();
            pos = 0;
        } else if (k.size() == 2 && k[0] == '\0') {
            int code = static_cast<unsigned char>(k[1]);
            if (code == keys::kScanLeft && pos > 0) --pos;
            else if (code == keys::kScanRight && pos < answer.size()) ++pos;
            else if (code == keys::kScanHome) pos = 0;
            else if (code == keys::kScanEnd) pos = answer.size();
            else if (code == keys::kScanDelete && pos < answer.size()) answer.erase(pos, 1);
        } else if (auto c = characterOfKey(k);
                   c && takesCharacter(*c) && static_cast<int>(answer.size()) < longest) {
            answer.insert(pos++, 1, *c);
        }
        // Anything else (control keys, characters no cell can hold) is refused: nothing shows.
        redraw();
    }
    pos = answer.size();
    place(pos);
    return textOf(answer);
}

// After the answer's own line end: one more, the message on its row, and the question again on
// the row after it.
void Console::redoFromStart(std::string_view message) {
    writeLine();
    writeLine(message);
}

std::string Console::askText(std::string_view prompt) {
    for (;;) {
        writeText(prompt);
        writeText("? ");
        std::string line = readAnswerLine();
        writeLine();
        if (auto answer = parseTextAnswer(line)) return *answer;
        redoFromStart("Redo from start");
    }
}

double Console::askNumber(std::string_view prompt) { return askNumber(prompt, {}, {}); }

double Console::askNumber(std::string_view prompt, const std::function<bool(double)>& accept,
                          std::string_view refusal) {
    for (;;) {
        writeText(prompt);
        writeText("? ");
        std::string line = readAnswerLine();
        writeLine();
        auto answer = parseNumberAnswer(line);
        if (answer && (!accept || accept(*answer))) return *answer;
        redoFromStart(answer ? refusal : "Redo from start");
    }
}

namespace {
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<std::string> parseTextAnswer(std::string_view line) {
    std::string_view s = trimBlanks(line);
    if (!s.empty() && s.front() == '"') {
        std::size_t close = s.find('"', 1);
        if (close == std::string_view::npos) return std::string(s.substr(1));
        if (!trimBlanks(s.substr(close + 1)).empty()) return std::nullopt;
        return std::string(s.substr(1, close - 1));
    }
    if (s.find(',') != std::string_view::npos) return std::nullopt;
    return std::string(s);
}

std::optional<double> parseNumberAnswer(std::string_view line) {
    std::string_view s = trimBlanks(line);
    if (s.empty()) return 0.0;
    // The number in the form from_chars reads, whatever the locale: no "+", "e" for the
    // exponent letter. Only "." is a decimal point.
    std::size_t i = 0;
    std::string text;
    if (s[i] == '+' || s[i] == '-') {
        if (s[i] == '-') text += '-';
        ++i;
    }
    bool digits = false, point = false, negativeExponent = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        text += c;
    }
    if (!digits) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        text += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negativeExponent = s[i] == '-';
            text += s[i++];
        }
        bool expDigits = false;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            text += s[i];
            expDigits = true;
        }
        if (!expDigits) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    double x = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (error == std::errc::result_out_of_range) {
        // Too small for a double is zero; too large is no number the program can use.
        if (!negativeExponent) return std::nullopt;
        x = text[0] == '-' ? -0.0 : 0.0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Beyond what a 32-bit float holds: not a number the program can use.
    if (std::fabs(x) > FLT_MAX) return std::nullopt;
    return x;
}

namespace {
// The reading to the nearest second, a half second up.
Seconds roundedSeconds(Hundredths reading) {
    return std::chrono::floor<Seconds>(reading + Hundredths{50});
}
}  // namespace

std::string dateTextOf(CalendarDate start, Hundredths reading) {
    using namespace std::chrono;
    sys_days d = sys_days{year{start.year} / month{static_cast<unsigned>(start.month)} /
                          day{static_cast<unsigned>(start.day)}} +
                 floor<days>(roundedSeconds(reading));
    year_month_day ymd{d};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%04d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
    return buf;
}

std::string clockTextOf(Hundredths reading) {
    using namespace std::chrono;
    const Seconds s = roundedSeconds(reading);
    const hh_mm_ss<Seconds> time(s - floor<days>(s));  // the time of its day
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return buf;
}

std::string Console::dateText(Hundredths reading) { return dateTextOf(terminal_.startDate(), reading); }
std::string Console::clockText(Hundredths reading) { return clockTextOf(reading); }

std::string keyLineText(const std::array<std::string, 11>& labels) {
    std::string line;
    for (int n = 1; n <= 10; ++n) {
        line += std::to_string(n) + fittedTo(labels[n], n == 10 ? 5 : 6) + " ";
    }
    return line;
}

void Console::setKeyLabel(int n, std::string_view text) {
    if (n < 1 || n > 10) return;
    labels_[n] = firstCharacters(text, 15);
    if (keyLineShown_) drawKeyLine();
}

void Console::drawKeyLine() {
    std::u32string line = charactersOf(keyLineText(labels_));
    int column = 1;
    for (int n = 1; n <= 10; ++n) {
        int numberWidth = n == 10 ? 2 : 1;
        int labelWidth = n == 10 ? 5 : 6;
        bool labelled = !labels_[n].empty();
        for (int i = 0; i < 8; ++i, ++column) {
            bool inLabel = i >= numberWidth && i < numberWidth + labelWidth;
            page_.setCell(kRows, column, Cell{line[column - 1], labelled && inLabel});
        }
    }
}

void Console::showKeyLine() {
    keyLineShown_ = true;
    drawKeyLine();
}

void Console::hideKeyLine() {
    keyLineShown_ = false;
    for (int c = 1; c <= kColumns; ++c) page_.setCell(kRows, c, Cell{});
}

}  // namespace tvx
