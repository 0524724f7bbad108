#include "net/pump_hook.h"

#include <utility>

namespace pagewick {
namespace {
EventPump currentPump = nullptr;
int holds = 0;  // the holds under way since the innermost event pump began
}  // namespace

void SetEventPump(EventPump pump) { currentPump = pump; }

void RunEventPump() {
  if (currentPump == nullptr) return;
  const int beneath = std::exchange(holds, 0);
  currentPump();
  holds = beneath;
}

bool HandlersMayStart() { return holds == 0; }

HandlerHold::HandlerHold() { ++holds; }
HandlerHold::~HandlerHold() { --holds; }

}  // namespace pagewick
