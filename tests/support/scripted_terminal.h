#pragma once
#include <deque>
#include <functional>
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
    // Called when the script is used up, just before the run ends.
    void onScriptEnd(std::function<void()> call) { scriptEnd_ = std::move(call); }

    // A slow zero-timeout poll, as on a loaded machine: from now on the nth poll after every
    // wait lasts until the next scripted event if that comes within `reach`, and returns it at
    // its reading, so a key arrives while the program polls instead of while it waits.
    // nth 0 turns it off.
    void slowPoll(int nth, Hundredths reach) {
        slowPoll_ = nth;
        reach_ = reach;
    }
    int slowPollArrivals() const { return slowPollArrivals_; }  // events a slow poll returned

    Hundredths clock() override { return now_; }
    CalendarDate startDate() override { return date_; }
    std::optional<KeyText> waitKey(Hundredths until) override;
    void show(const Page& page) override {
        if (shown_) shown_(page);
    }
    void bell() override { bells_.push_back(now_); }
    const std::vector<Hundredths>& bells() const { return bells_; }  // the readings it rang at
    // Called with every page the program shows.
    void onShow(std::function<void(const Page&)> call) { shown_ = std::move(call); }

    int waits() const { return waits_; }  // waits that let the clock move on

private:
    Hundredths now_;
    CalendarDate date_;
    std::deque<Event> events_;
    int waits_ = 0;
    long pollsWithoutProgress_ = 0;
    int slowPoll_ = 0;
    Hundredths reach_{};
    int pollsSinceWait_ = 0;
    int slowPollArrivals_ = 0;
    std::function<void()> scriptEnd_;
    std::function<void(const Page&)> shown_;
    std::vector<Hundredths> bells_;
};

}  // namespace tvx::test
