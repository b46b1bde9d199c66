#pragma once
#include <string>
#include <vector>

#include "session/context.h"

namespace tvx {

// Key 4 of the main menu: the team's rules for an endurance race, each set or cleared on its
// own; 9 goes back to the menu. Each answer is asked again until it reads and fits.
void runTeamRules(Context& ctx);

// The rules as the page and the race report list them, one line each, in this order: the
// drivers, the stints, the shortest stop, the compulsory stops, the driving per driver, the pit
// lane's closed times.
std::vector<std::string> teamRulesLines(const TeamRules& rules);

// A rule's duration as minutes and seconds ("38:00"), or "none".
std::string ruleText(Hundredths d);

}  // namespace tvx
