#pragma once
// What the information page tests share: the menu wired to the pages, and the menu screen.
#include <string>

#include "info/help_browser.h"
#include "info/info_pages.h"
#include "support/scenario.h"

namespace tvx::test {

inline MenuActions infoActions() {
    MenuActions a;
    a.help = runHelpBrowser;
    a.about = showAbout;
    a.contact = showContact;
    a.registering = showRegistering;
    return a;
}

// The screen every page returns to: banner and main menu, freshly drawn.
inline std::string mainMenuScreen() {
    Scenario fresh;
    redrawMenuScreen(fresh.con);
    return fresh.screen();
}

}  // namespace tvx::test
