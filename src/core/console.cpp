#include "core/console.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/characters.h"
#include "core/line_editor.h"
#include "core/time_text.h"

namespace tvx {

void Console::clearScreen() {
    page_.clearText();
    labels_.redraw(page_);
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
    LineEditor editor(page_, kLongestAnswer);
    while (!editor.take(waitAnyKey())) {
    }
    return editor.answer();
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
    if (std::fabs(x) > static_cast<double>(FLT_MAX)) return std::nullopt;
    return x;
}

std::string Console::dateText(Hundredths reading) {
    return dateTextOf(terminal_.startDate(), reading);
}
std::string Console::clockText(Hundredths reading) { return clockTextOf(reading); }

void Console::setKeyLabel(int n, std::string_view text) { labels_.set(page_, n, text); }
void Console::showKeyLine() { labels_.show(page_); }
void Console::hideKeyLine() { labels_.hide(page_); }

}  // namespace tvx
