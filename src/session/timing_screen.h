#pragma once
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "session/context.h"

namespace tvx {

// What a timing screen's key handler changed, for its loop to act on.
enum class HandlerResult {
    Handled,  // what the passes draw is as it was: the next pass comes when it is due
    Redraw,   // what the passes draw changed: the next pass is due at once
    Leave,    // the screen ends as this pass ends
};

// Opened by every timing screen for as long as it runs: binds the screen's key handlers and F10
// (the exit handler), sets the ten soft-key labels, shows the label line, and runs the screen's
// loop. However the screen ends, even by an exception unwinding through it, the handlers are
// unbound and the end-of-screen step runs. Keys are enabled and disabled by the screen itself,
// F7 (continue) through offerContinue.
class TimingScreen {
public:
    using Handler = std::function<HandlerResult()>;
    using Labels = std::array<std::string, 11>;  // keys 1..10; [0] unused

    // What one pass of the loop does: draws what is due at the clock's reading, and tells the
    // reading at which the next pass has something to draw (kForever: none).
    struct Pass {
        std::function<void()> draw;
        std::function<Hundredths()> nextDue;
        // Whether the keys stay held while the loop waits: a press then runs after the pass it
        // wakes, so a press on the reading of a due redraw comes after it. Otherwise the keys
        // are open while the loop waits and a press runs as it comes, before that pass.
        bool holdWhileWaiting = true;
    };

    TimingScreen(Context& ctx, FormatId format, std::vector<std::pair<int, Handler>> handlers,
                 const Labels& labels);
    ~TimingScreen();
    TimingScreen(const TimingScreen&) = delete;
    TimingScreen& operator=(const TimingScreen&) = delete;

    // Whether the session tables hold a session of this screen's format (another format's
    // karts are neither shown nor continued here).
    bool ownSession() const { return ctx_.state.sessionFormat == format_; }
    // F7 enabled when there is a session of this format to continue; else its label is blank.
    void offerContinue();

    // The loop, until a handler leaves the screen (F10). Every pass draws with every enabled key
    // held, then releases them, so the presses made meanwhile run their handlers as it ends; a
    // handler's Redraw makes the next pass due at once. It sleeps only when no press has been
    // read and left undelivered: one that the last drain before the wait brought in is handled
    // at once, by the very next pass when the keys are held.
    void run(const Pass& pass);

private:
    void bind(int key, Handler handler);
    Context& ctx_;
    FormatId format_;
    std::vector<int> bound_;
    bool redraw_ = false;
    bool leave_ = false;
};

}  // namespace tvx
