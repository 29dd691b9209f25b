// Memory: far blocks from the host's heap, with a failure that tests can
// ask for.
#include <cstdlib>

#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

void* malloc(size_t bytes) {
  Machine& m = Machine::current();
  ++m.allocations;
  if (m.fail_allocation > 0 && m.allocations == m.fail_allocation)
    return nullptr;
  // An empty block is still a block the caller may free.
  return std::malloc(bytes > 0 ? bytes : 1);
}

void farfree(void* block) { std::free(block); }

}  // namespace pc
