#include "platform/shell_screen.h"

#include <algorithm>
#include <cstring>

namespace pc {

void default_shell_screen(Machine& machine) {
  for (size_t i = 0; i < machine.text.size(); i += 2) {
    machine.text[i] = ' ';
    machine.text[i + 1] = 0x07;
  }
  const size_t length = std::strlen(kShellPrompt);
  for (size_t c = 0; c < length && c < 80; ++c)
    machine.text[2 * c] = static_cast<uint8_t>(kShellPrompt[c]);
  machine.place_cursor(0, 1);
}

void put_start_screen(Machine& machine, const uint8_t* cells, int col,
                      int row) {
  std::copy_n(cells, kScreenBytes, machine.text.begin());
  machine.place_cursor(std::clamp(col, 1, 80) - 1, std::clamp(row, 1, 25) - 1);
}

}  // namespace pc
