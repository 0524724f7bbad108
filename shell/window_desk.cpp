#include "shell/window_desk.h"

namespace pagewick {

WindowConnection::WindowConnection(Desk& desk, EventPump pump, ActivityDisplay& display) {
  SetDesk(&desk);
  SetEventPump(pump);
  SetActivityDisplay(&display);
}

WindowConnection::~WindowConnection() {
  SetActivityDisplay(nullptr);
  SetEventPump(nullptr);
  SetDesk(nullptr);
}

}  // namespace pagewick
