#pragma once
#include <deque>
#include <stdexcept>
#include <vector>

#include "core/terminal.h"

namespace tvx::test {

// Thrown when the script is used up and the program waits for more: the run ends there, so
// the test can look at the page and the state.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("script ended") {}
};

// A terminal for tests: key presses at exact clock readings and a fake clock that moves only
// when the program waits. An event without a key only wakes the program at its reading.
class ScriptedTerminal : public Terminal {
public:
    struct Event {
        Hundredths at;
        KeyText key;  // empty: a wake-up with no key
    };
    explicit ScriptedTerminal(Hundredths start, CalendarDate date = {2026, 12, 23})
        : now_(start), date_(date) {}

    void add(Event e) { events_.push_back(std::move(e)); }
    bool exhausted() const { return events_.empty(); }
    Hundredths lastScripted() const { return events_.empty() ? now_ : events_.back().at; }

    Hundredths clock() override { return now_; }
    CalendarDate startDate() override { return date_; }
    std::optional<KeyText> waitKey(Hundredths until) override;
    void show(const Page& page) override { shown_ = page; ++shows_; }

    const Page& shown() const { return shown_; }
    int shows() const { return shows_; }
    int waits() const { return waits_; }

private:
    Hundredths now_;
    CalendarDate date_;
    std::deque<Event> events_;
    Page shown_;
    int shows_ = 0;
    int waits_ = 0;
    long pollsWithoutProgress_ = 0;
};

}  // namespace tvx::test
