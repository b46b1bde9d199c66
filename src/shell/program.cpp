#include "shell/program.h"

#include "info/help_browser.h"
#include "info/info_pages.h"
#include "race/team_rules.h"

namespace tvx {

MenuActions programActions() {
    MenuActions a;
    for (const SessionFormat& f : sessionFormats()) {
        a.screen(f.id) = f.enter;
        a.report(f.id) = f.saveReport;
    }
    a.help = runHelpBrowser;
    a.about = showAbout;
    a.contact = showContact;
    a.registering = showRegistering;
    a.teamRules = runTeamRules;
    return a;
}

}  // namespace tvx
