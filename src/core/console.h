#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/keyboard.h"
#include "core/label_line.h"
#include "core/output.h"
#include "core/page.h"
#include "core/terminal.h"
#include "core/types.h"

namespace tvx {

// The screen, the keyboard, the clock, the questions and the label line, as every screen uses
// them: a thin front on the page, the keyboard, the line editor and the label line.
class Console {
public:
    explicit Console(Terminal& terminal) : terminal_(terminal), keyboard_(terminal) {}

    Page& page() { return page_; }
    const Page& page() const { return page_; }
    Keyboard& keyboard() { return keyboard_; }
    Terminal& terminal() { return terminal_; }

    // Screen output at the cursor.
    void clearScreen();  // rows 1..24; row 25 keeps the label line if shown
    void moveCursor(int row, int column) { page_.moveCursor(row, column); }
    int cursorRow() const { return page_.cursorRow(); }
    int cursorColumn() const { return page_.cursorColumn(); }
    void writeText(std::string_view text) { tvx::writeText(page_, text); }
    void writeLine(std::string_view text = {}) { tvx::writeLine(page_, text); }
    void writeNumber(double x) { tvx::writeNumber(page_, x); }
    void writeUsing(std::string_view pattern, double x) { tvx::writeUsing(page_, pattern, x); }
    // Writes what of the text fits on the cursor's row, up to column 80, then a line end.
    void writeLineFitted(std::string_view text);
    // Writes at (row, column) without a line end.
    void writeAt(int row, int column, std::string_view text);

    // Keys. readKey never waits; waitAnyKey and waitForDigitKey wait without spinning.
    std::optional<KeyText> readKey() {
        keyboard_.pump();
        return keyboard_.readKey();
    }
    KeyText waitAnyKey();
    int waitForDigitKey();
    // Shows the page and waits for a key or the clock reaching `until`; routes what arrives
    // and runs the handlers of trapped presses. The idle step of every polling loop. It never
    // sleeps while a press read is undelivered (one remembered by a held key returns at once,
    // for the caller's next pass to deliver).
    void idleUntil(Hundredths until);

    // Questions: the prompt and "? ", one edited answer line, a line end; a blank row,
    // "Redo from start" and the question again while the answer cannot be read. The answer
    // takes every character of one column (UTF-8); any other is refused as it is typed.
    std::string askText(std::string_view prompt);
    double askNumber(std::string_view prompt);
    // A number question that also asks again while `accept` refuses the number read, writing
    // `refusal` where an answer that cannot be read gets "Redo from start".
    double askNumber(std::string_view prompt, const std::function<bool(double)>& accept,
                     std::string_view refusal);

    // Clock.
    Hundredths clockHundredths() { return terminal_.clock(); }
    std::string dateText(Hundredths reading);   // mm-dd-yyyy of the reading
    std::string clockText(Hundredths reading);  // hh:mm:ss, rounded to the nearest second

    // Soft-key label line on row 25.
    void setKeyLabel(int n, std::string_view text);
    const std::string& keyLabel(int n) const { return labels_.label(n); }
    void showKeyLine();
    void hideKeyLine();
    bool keyLineShown() const { return labels_.shown(); }

    // The longest answer a question takes, in characters (and less where the rows below the
    // prompt run out).
    static constexpr int kLongestAnswer = 200;

private:
    std::string readAnswerLine();
    // After a refused answer: a blank row, the message, and the question again on the next row.
    void redoFromStart(std::string_view message);
    Terminal& terminal_;
    Page page_;
    Keyboard keyboard_;
    LabelLine labels_;
};

// Pure pieces of the questions, for the table tests.
std::optional<std::string> parseTextAnswer(std::string_view line);
std::optional<double> parseNumberAnswer(std::string_view line);

}  // namespace tvx
