#include "support/scripted_terminal.h"

#include <stdexcept>

namespace tvx::test {

std::optional<KeyText> ScriptedTerminal::waitKey(Hundredths until) {
    if (until > now_) {
        ++waits_;
        pollsSinceWait_ = 0;
    } else if (slowPoll_ > 0 && ++pollsSinceWait_ == slowPoll_ && !events_.empty() &&
               !events_.front().key.empty() && events_.front().at > now_ &&
               events_.front().at <= now_ + reach_) {
        ++slowPollArrivals_;
        until = events_.front().at;
    }
    while (!events_.empty() && events_.front().at <= until) {
        Event e = std::move(events_.front());
        events_.pop_front();
        if (e.at > now_) now_ = e.at;
        pollsWithoutProgress_ = 0;
        if (!e.key.empty()) return e.key;
        return std::nullopt;  // a wake-up: the program looks again at this reading
    }
    if (until <= now_) {
        // A poll. A program that polls forever without waiting is spinning: stop it.
        if (++pollsWithoutProgress_ > 2'000'000)
            throw std::runtime_error("the program spins without waiting");
        return std::nullopt;
    }
    if (events_.empty()) {
        if (scriptEnd_) scriptEnd_();
        throw ScriptEnded();
    }
    now_ = until;
    pollsWithoutProgress_ = 0;
    return std::nullopt;
}

}  // namespace tvx::test
