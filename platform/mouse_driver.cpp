// The mouse driver (interrupt 33h): the wheel, the buttons and the pointer's
// position. Back-ends report the pointer's cell and the buttons held, and
// add wheel notches, as their host reports them, while they wait for
// retraces or are polled for keys; the program asks as a DOS program asks
// its driver.
#include <algorithm>

#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

// The driver's virtual pixels to a text cell, across and down.
constexpr int kPixelsPerCell = 8;
constexpr int kButtons = 3;

MouseButtonCount take(std::array<int, 3>& counts,
                      const std::array<std::pair<int, int>, 3>& at,
                      int button) {
  if (button < 0 || button >= kButtons) return {};
  const size_t b = static_cast<size_t>(button);
  MouseButtonCount count{counts[b], at[b].first * kPixelsPerCell,
                         at[b].second * kPixelsPerCell};
  counts[b] = 0;
  return count;
}

}  // namespace

void Machine::mouse_report(int column, int row, int buttons) {
  MouseDriver& m = mouse;
  m.reported = true;
  m.column = std::max(column, 0);
  m.row = std::max(row, 0);
  for (size_t b = 0; b < kButtons; ++b) {
    const int bit = 1 << b;
    if ((buttons & bit) != 0 && (m.buttons & bit) == 0) {
      ++m.presses[b];
      m.pressed_at[b] = {m.column, m.row};
    } else if ((buttons & bit) == 0 && (m.buttons & bit) != 0) {
      ++m.releases[b];
      m.released_at[b] = {m.column, m.row};
    }
  }
  m.buttons = buttons & 7;
  ++m.reports;
}

int mouse_wheel() {
  Machine& machine = Machine::current();
  const int notches = machine.mouse.wheel;
  machine.mouse.wheel = 0;
  return notches;
}

int mouse_reset() {
  Machine& machine = Machine::current();
  machine.poll_host_bytes();
  MouseDriver& m = machine.mouse;
  m.presses = {};
  m.releases = {};
  const bool reports = m.reported || (machine.backend() != nullptr &&
                                      machine.backend()->reports_mouse());
  return reports ? kButtons : 0;
}

MouseStatus mouse_status() {
  Machine& machine = Machine::current();
  machine.poll_host_bytes();
  const MouseDriver& m = machine.mouse;
  return {m.buttons, m.column * kPixelsPerCell, m.row * kPixelsPerCell};
}

MouseButtonCount mouse_presses(int button) {
  Machine& machine = Machine::current();
  machine.poll_host_bytes();
  return take(machine.mouse.presses, machine.mouse.pressed_at, button);
}

MouseButtonCount mouse_releases(int button) {
  Machine& machine = Machine::current();
  machine.poll_host_bytes();
  return take(machine.mouse.releases, machine.mouse.released_at, button);
}

uint32_t timer_ticks() {
  // 1,193,182 / 65,536 ticks a second against 70 retraces.
  const uint64_t frames = Machine::current().frames;
  return static_cast<uint32_t>(frames * 1193182 / (65536ULL * kRefreshHz));
}

}  // namespace pc
