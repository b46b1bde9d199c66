#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "core/terminal.h"
#include "core/types.h"

namespace tvx {

enum class TrapState { Disabled, Enabled, Held };

// Told of every key the program takes, with the clock reading it is taken at: a trapped
// function key just before its handler runs, any other key as readKey hands it out. Keys that
// are dropped or thrown away are never told.
struct KeyObserver {
    virtual ~KeyObserver() = default;
    virtual void keyTaken(const KeyText& key, Hundredths reading) = 0;
};

// Routes every key press: a press of a trapped function key (Enabled or Held) goes to its trap,
// anything else to the key buffer. Handlers run only at check points, one after another, never
// nested. Input is drained from the terminal before every change of a key state, so each press
// is judged by the state in force when it arrived.
class Keyboard {
public:
    using Handler = std::function<void()>;
    static constexpr std::size_t kBufferCapacity = 256;  // presses beyond it are dropped

    explicit Keyboard(Terminal& terminal) : terminal_(terminal) {}

    // Trapping of F1..F10 (n = 1..10).
    void setKeyHandler(int n, Handler handler);
    void enableKey(int n);    // Enabled; a remembered press is delivered now
    void disableKey(int n);   // Disabled; a remembered or waiting press is forgotten
    void holdKey(int n);      // Held, also from Disabled: presses are remembered
    void holdAllKeys();       // every Enabled key becomes Held and is remembered as so held
    void releaseAllKeys();    // the keys held by holdAllKeys return to Enabled, then deliver
    bool serviceKeyEvents();  // a check point: runs the handlers of the waiting presses;
                              // true when any ran
    // Whether a press has been read and not yet delivered: remembered by a held key, or
    // waiting for a check point. A timing loop must not sleep while one is.
    bool pressUndelivered() const;
    TrapState state(int n) const { return traps_[n].state; }

    // The key buffer.
    std::optional<KeyText> readKey();  // oldest buffered key, never waits
    void dropKey();                    // the oldest buffered key thrown away, observer untold
    const KeyText* peekKey() const { return buffer_.empty() ? nullptr : &buffer_.front(); }
    void clearBuffer();
    std::size_t buffered() const { return buffer_.size(); }

    // Drain input that has already arrived and route it.
    void pump();
    // Wait until a key arrives or the clock reaches `until` (the page is shown first by the
    // caller); the key, if any, is routed. Returns whether a key arrived.
    bool waitFor(Hundredths until);

    void setObserver(KeyObserver* observer) { observer_ = observer; }  // null: none

private:
    struct Trap {
        Handler handler;
        TrapState state = TrapState::Disabled;
        bool pending = false;  // a remembered press (Held)
        bool waiting = false;  // a press ready for delivery (Enabled)
        bool heldByHoldAll = false;
        std::uint64_t arrival = 0;  // order of the press, for delivery in arrival order
    };
    void route(const KeyText& key);
    void makeDeliverable(int n);
    void hold(int n);  // holdKey without draining first
    Terminal& terminal_;
    std::array<Trap, 11> traps_{};
    std::deque<KeyText> buffer_;
    std::deque<int> delivery_;  // keys whose press waits for delivery, in order
    std::uint64_t arrivals_ = 0;
    bool inHandler_ = false;
    KeyObserver* observer_ = nullptr;
};

}  // namespace tvx
