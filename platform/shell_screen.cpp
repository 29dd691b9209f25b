/*
 * Builds the text screen and cursor a program starts on. Loading turns the settings into a
 * StartScreen; putting it copies those cells into text memory, or draws the shell's screen when
 * there are none. A requested cursor is applied last, over either default. Positions count from 1
 * in settings and from 0 in the machine.
 */
#include "platform/shell_screen.h"

#include <algorithm>
#include <cstring>

#include "platform/host_files.h"

namespace pc {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

}  // namespace

bool load_start_screen(const BackendSettings& settings, StartScreen* screen,
                       std::string* why_not) {
  screen->cursor_given = settings.cursor_given;
  screen->cursor_col = settings.cursor_col;
  screen->cursor_row = settings.cursor_row;
  // Cleared before any return, so with no file named, or a failed read, cells stays empty.
  screen->cells.clear();
  const std::string& path = settings.screen_file;
  if (path.empty()) return true;
  // This reason stands when files is null, as read_whole is then not called.
  std::string contents, why = "the host gave no files to read";
  switch (
      settings.files == nullptr
          ? WholeFile::kCannotOpen
          : settings.files->read_whole(path, kScreenBytes, &contents, &why)) {
    case WholeFile::kRead:
      break;
    case WholeFile::kTooLarge:
      *why_not = "cannot read screen file " + path + ": more than 4000 bytes";
      return false;
    default:
      *why_not = "cannot read screen file " + path + ": " + why;
      return false;
  }
  if (contents.size() != kScreenBytes) {
    *why_not = "screen file " + path + " holds " +
               std::to_string(contents.size()) + " bytes, not 4000";
    return false;
  }
  screen->cells.assign(contents.begin(), contents.end());
  return true;
}

void put_start_screen(Machine& machine, const StartScreen& screen) {
  if (screen.cells.size() == static_cast<size_t>(kScreenBytes)) {
    std::copy_n(screen.cells.begin(), kScreenBytes, machine.text.begin());
    machine.place_cursor(0, 1);
  } else {
    default_shell_screen(machine);
  }
  if (screen.cursor_given) {
    machine.place_cursor(std::clamp(screen.cursor_col, 1, kColumns) - 1,
                         std::clamp(screen.cursor_row, 1, kRows) - 1);
  }
}

void default_shell_screen(Machine& machine) {
  for (size_t i = 0; i < machine.text.size(); i += 2) {
    machine.text[i] = ' ';
    machine.text[i + 1] = 0x07;
  }
  const size_t length = std::strlen(kShellPrompt);
  for (size_t c = 0; c < length && c < kColumns; ++c)
    machine.text[2 * c] = static_cast<uint8_t>(kShellPrompt[c]);
  machine.place_cursor(0, 1);
}

void shell_screen_at(Machine& machine, int col, int row) {
  default_shell_screen(machine);
  const int r = std::clamp(row, 1, kRows) - 1;
  const int c = std::clamp(col, 1, kColumns) - 1;
  // The prompt is already on index 0, right for r = 1. For row 10, r is 9 and the prompt is copied
  // to index 8.
  if (r != 1) {
    if (r > 1) {
      std::copy_n(machine.text.begin(), kRowBytes,
                  machine.text.begin() + (r - 1) * kRowBytes);
    }
    // Blanked only after the copy has read it; the attributes are already 7. With r = 0 this
    // leaves no prompt.
    for (int i = 0; i < kRowBytes; i += 2) machine.text[i] = ' ';
  }
  machine.place_cursor(c, r);
}

}  // namespace pc
