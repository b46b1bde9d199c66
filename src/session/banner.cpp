#include "session/banner.h"

#include <string>

namespace tvx {

void drawBanner(Console& con) {
    con.moveCursor(1, 1);
    con.writeLine(std::string(26, ' ') + "Software by VELDO RACING" + std::string(27, ' '));
    con.writeLine(std::string(26, ' ') + "TORVANEX  v1.1" + std::string(37, ' '));
    con.writeLine();
}

}  // namespace tvx
