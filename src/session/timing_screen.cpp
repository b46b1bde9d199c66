#include "session/timing_screen.h"

#include "session/quit_key.h"

namespace tvx {

TimingScreen::TimingScreen(Context& ctx, std::vector<std::pair<int, Handler>> handlers,
                           const Labels& labels)
    : ctx_(ctx) {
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

}  // namespace tvx
