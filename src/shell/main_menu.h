#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "replay/session_formats.h"
#include "session/banner.h"
#include "session/context.h"

namespace tvx {

// The activities the main menu starts; an empty one makes its key do nothing.
struct MenuActions {
    using Action = std::function<void(Context&)>;
    Action help, about, contact, registering;  // keys H, A, C, R
    Action teamRules;                          // key 4: the endurance rules

    // A format's screen (its menu key) and its report (key 8, by the format entered last).
    Action& screen(FormatId format);
    Action& report(FormatId format);
    const Action& screen(FormatId format) const;
    const Action& report(FormatId format) const;

private:
    static constexpr std::size_t kFormats = 3;  // the values of FormatId
    std::array<Action, kFormats> screens_{}, reports_{};
};

void storeStartUpValues(SessionState& state);
void drawMainMenu(Console& con);      // rows 13..22; cursor to (23,1)
void redrawMenuScreen(Console& con);  // clear, banner, menu
// Runs one of the menu's activities (an empty one does nothing); when it returns, the menu
// screen is drawn again. Nothing below the menu draws it.
void runMenuActivity(const MenuActions::Action& action, Context& ctx);
void confirmQuit(Context& ctx);
// The units question, asked until it is answered; a notice of the start-up stands
// above it.
void askUnits(Context& ctx, std::string_view notice = {});
// A start-up notice: its lines (up to six) on rows 8 and 9, and from higher up when more.
void drawStartUpNotice(Console& con, std::string_view notice);
// Start-up, the units question and the menu loop; returns once the quit is confirmed, with
// the screen cleared.
void runMainMenu(Context& ctx, const MenuActions& actions);
// The menu, drawn, and its loop: what start-up leads to and what a replay enters.
void runMenuLoop(Context& ctx, const MenuActions& actions);

}  // namespace tvx
