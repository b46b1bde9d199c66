#include "core/keyboard.h"

#include <algorithm>

namespace tvx {

namespace {
// Presses taken from the terminal in one drain at the most, so a flood cannot stall a pass.
constexpr int kMaxDrain = 4096;
}  // namespace

void Keyboard::setKeyHandler(int n, Handler handler) {
    if (n < 1 || n > 10) return;
    traps_[n].handler = std::move(handler);
}

void Keyboard::route(const KeyText& key) {
    int n = keys::functionKeyNumber(key);
    if (n != 0) {
        Trap& t = traps_[n];
        if (t.state == TrapState::Enabled) {
            if (!t.waiting && !t.pending) {  // a waiting press: further ones are not counted
                t.waiting = true;
                t.arrival = ++arrivals_;
                delivery_.push_back(n);
            }
            return;
        }
        if (t.state == TrapState::Held) {
            if (!t.pending && !t.waiting) {  // a held key remembers one press
                t.pending = true;
                t.arrival = ++arrivals_;
            }
            return;
        }
    }
    if (buffer_.size() < kBufferCapacity) buffer_.push_back(key);
}

void Keyboard::pump() {
    for (int i = 0; i < kMaxDrain; ++i) {
        auto key = terminal_.waitKey(terminal_.clock());
        if (!key) return;
        route(*key);
    }
}

bool Keyboard::waitFor(Hundredths until) {
    auto key = terminal_.waitKey(until);
    if (!key) return false;
    route(*key);
    pump();
    return true;
}

void Keyboard::makeDeliverable(int n) {
    Trap& t = traps_[n];
    if (!t.pending) return;
    t.pending = false;
    t.waiting = true;
    // Keep the deliveries in the order the presses arrived.
    auto at = std::find_if(delivery_.begin(), delivery_.end(),
                           [&](int k) { return traps_[k].arrival > t.arrival; });
    delivery_.insert(at, n);
}

void Keyboard::enableKey(int n) {
    if (n < 1 || n > 10) return;
    pump();
    Trap& t = traps_[n];
    t.state = TrapState::Enabled;
    t.heldByHoldAll = false;
    makeDeliverable(n);
    serviceKeyEvents();
}

void Keyboard::disableKey(int n) {
    if (n < 1 || n > 10) return;
    pump();
    Trap& t = traps_[n];
    t.state = TrapState::Disabled;
    t.pending = false;
    t.heldByHoldAll = false;
    if (t.waiting) {
        t.waiting = false;
        delivery_.erase(std::remove(delivery_.begin(), delivery_.end(), n), delivery_.end());
    }
}

void Keyboard::holdKey(int n) {
    if (n < 1 || n > 10) return;
    pump();
    hold(n);
}

void Keyboard::hold(int n) {
    Trap& t = traps_[n];
    if (t.waiting) {  // a press waiting for delivery is remembered instead
        t.waiting = false;
        t.pending = true;
        delivery_.erase(std::remove(delivery_.begin(), delivery_.end(), n), delivery_.end());
    }
    t.state = TrapState::Held;
}

void Keyboard::holdAllKeys() {
    pump();  // one drain: every key changes state at the same moment
    for (int n = 1; n <= 10; ++n) {
        if (traps_[n].state != TrapState::Enabled) continue;
        hold(n);
        traps_[n].heldByHoldAll = true;
    }
}

void Keyboard::releaseAllKeys() {
    pump();
    // First every held key returns to Enabled, then the remembered presses are delivered, so a
    // handler that disables another key meanwhile is not undone by a later re-enable.
    std::vector<int> released;
    for (int n = 1; n <= 10; ++n) {
        Trap& t = traps_[n];
        if (!t.heldByHoldAll) continue;
        t.heldByHoldAll = false;
        if (t.state == TrapState::Held) {
            t.state = TrapState::Enabled;
            released.push_back(n);
        }
    }
    for (int n : released) makeDeliverable(n);
    serviceKeyEvents();
}

bool Keyboard::serviceKeyEvents() {
    pump();
    if (inHandler_) return false;
    bool ran = false;
    while (!delivery_.empty()) {
        int n = delivery_.front();
        delivery_.pop_front();
        Trap& t = traps_[n];
        t.waiting = false;
        if (t.state != TrapState::Enabled) continue;
        t.state = TrapState::Held;  // its own presses are remembered while it runs
        struct Guard {
            bool& flag;
            ~Guard() { flag = false; }
        } guard{inHandler_};
        inHandler_ = true;
        if (observer_) observer_->keyTaken(keys::F(n), terminal_.clock());
        if (t.handler) t.handler();
        inHandler_ = false;
        ran = true;
        if (t.state == TrapState::Held) {
            t.state = TrapState::Enabled;
            makeDeliverable(n);
        }
        pump();
    }
    return ran;
}

bool Keyboard::pressUndelivered() const {
    return !delivery_.empty() ||
           std::any_of(traps_.begin() + 1, traps_.end(), [](const Trap& t) { return t.pending; });
}

std::optional<KeyText> Keyboard::readKey() {
    if (buffer_.empty()) return std::nullopt;
    KeyText k = std::move(buffer_.front());
    buffer_.pop_front();
    if (observer_) observer_->keyTaken(k, terminal_.clock());
    return k;
}

void Keyboard::dropKey() {
    if (!buffer_.empty()) buffer_.pop_front();
}

void Keyboard::clearBuffer() {
    pump();
    buffer_.clear();
}

}  // namespace tvx
