/*
 * Supplies the default message title, and sets the desk, event pump and activity display hooks for
 * a scope, clearing them when the scope ends.
 */
#include "shell/window_desk.h"

#include "text/gbk.h"

namespace pagewick {

const Text& DefaultMessageTitle() { return "信息："_gbk; }

ScopedWindowHooks::ScopedWindowHooks(Desk& desk, EventPump pump, ActivityDisplay& display) {
  SetDesk(&desk);
  SetEventPump(pump);
  SetActivityDisplay(&display);
}

ScopedWindowHooks::~ScopedWindowHooks() {
  SetActivityDisplay(nullptr);
  SetEventPump(nullptr);
  SetDesk(nullptr);
}

}  // namespace pagewick
