#include "session/session_events.h"

namespace tvx {

SessionEvents& noSessionEvents() {
    static SessionEvents none;
    return none;
}

}  // namespace tvx
