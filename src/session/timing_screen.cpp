#include "session/timing_screen.h"

#include "session/quit_key.h"

namespace tvx {

TimingScreen::TimingScreen(Context& ctx, FormatId format,
                           std::vector<std::pair<int, Handler>> handlers, const Labels& labels)
    : ctx_(ctx), format_(format) {
    ctx.state.exitRequested = 0;
    for (auto& entry : handlers) bind(entry.first, std::move(entry.second));
    bind(10, [&ctx] {
        onQuitKey(ctx);
        return HandlerResult::Leave;
    });
    for (int n = 1; n <= 10; ++n) ctx.con.setKeyLabel(n, labels[n]);
    ctx.con.showKeyLine();
}

TimingScreen::~TimingScreen() {
    // No key can reach a screen that is gone.
    for (int n : bound_) ctx_.keys().setKeyHandler(n, {});
    leaveTimingScreen(ctx_);
}

void TimingScreen::bind(int key, Handler handler) {
    bound_.push_back(key);
    ctx_.keys().setKeyHandler(key, [this, handler = std::move(handler)] {
        switch (handler()) {
            case HandlerResult::Handled: break;
            case HandlerResult::Redraw: redraw_ = true; break;
            case HandlerResult::Leave: leave_ = true; break;
        }
    });
}

void TimingScreen::offerContinue() {
    if (ownSession()) {
        ctx_.keys().enableKey(7);
    } else {
        ctx_.keys().disableKey(7);
        ctx_.con.setKeyLabel(7, "");
    }
}

void TimingScreen::run(const Pass& pass) {
    Keyboard& kb = ctx_.keys();
    if (pass.holdWhileWaiting) kb.holdAllKeys();
    for (;;) {
        if (!pass.holdWhileWaiting) kb.holdAllKeys();
        pass.draw();
        // The presses made while the pass drew run now. A handler that disables another key
        // (F7 disables F9) leaves it off: only the keys still held are enabled again.
        kb.releaseAllKeys();
        if (leave_) break;
        const Hundredths next = std::exchange(redraw_, false) ? ctx_.clock() : pass.nextDue();
        if (pass.holdWhileWaiting) kb.holdAllKeys();
        // Returns at once when a press came in while the keys were held.
        ctx_.con.idleUntil(next);
        if (leave_) break;  // F10, pressed while the keys were open, ends it before a pass
    }
}

}  // namespace tvx
