// The host's clipboard, which the back-end owns.
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

bool copy_to_clipboard(const std::string& utf8) {
  Backend* backend = Machine::current().backend();
  return backend != nullptr && backend->copy_to_clipboard(utf8);
}

}  // namespace pc
