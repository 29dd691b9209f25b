// The wheel call of the mouse driver. Back-ends add notches to the counter
// as their host reports them, while they wait for retraces or are polled for
// keys; the program takes them whole.
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

int mouse_wheel() {
  Machine& machine = Machine::current();
  const int notches = machine.mouse.wheel;
  machine.mouse.wheel = 0;
  return notches;
}

}  // namespace pc
