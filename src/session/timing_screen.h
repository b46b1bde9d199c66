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
    Handled,  // nothing drawn needs a new pass
    Redraw,   // what is drawn changed: the next pass is due at once
    Leave,    // the screen ends
};

// Opened by every timing screen for as long as it runs: binds the screen's key handlers and F10
// (the exit handler), sets the ten soft-key labels and shows the label line. However the screen
// ends, even by an exception unwinding through it, the handlers are unbound and the
// end-of-screen step runs. Keys are enabled and disabled by the screen itself.
class TimingScreen {
public:
    using Handler = std::function<HandlerResult()>;
    using Labels = std::array<std::string, 11>;  // keys 1..10; [0] unused

    TimingScreen(Context& ctx, std::vector<std::pair<int, Handler>> handlers, const Labels& labels);
    ~TimingScreen();
    TimingScreen(const TimingScreen&) = delete;
    TimingScreen& operator=(const TimingScreen&) = delete;

    // Whether a handler asked for a redraw since the last call.
    bool takeRedraw() { return std::exchange(redraw_, false); }
    // Whether a handler (F10) ended the screen.
    bool leaving() const { return leave_; }

private:
    void bind(int key, Handler handler);
    Context& ctx_;
    std::vector<int> bound_;
    bool redraw_ = false;
    bool leave_ = false;
};

}  // namespace tvx
