// SDL key events as a PC keyboard sends them: scan code set 1.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <vector>

namespace pc::window {

// Appends the set-1 bytes a PC keyboard sends when the key goes down
// (`pressed`) or up: the make code, or the make code with bit 7 set, each
// after 0xE0 for the keys of the enhanced keyboard. A held key repeats its
// make bytes. False, and nothing appended, for keys a PC keyboard lacks.
bool set1_bytes(SDL_Scancode key, bool pressed, std::vector<uint8_t>* bytes);

}  // namespace pc::window

namespace pc::window {

// The keyboard as the program feels it through the window: which keys are
// down, their typematic repeats, and the keys the window keeps for itself.
class HostKeyboard {
 public:
  enum class Action { kNone, kToggleFullscreen };

  // One key event. A repeat of a held key sends its make code again, as a
  // typematic keyboard does. F11 and Alt+Enter toggle full screen and never
  // reach the program, their release included.
  Action key(SDL_Scancode key, bool down, bool repeat, bool alt,
             std::vector<uint8_t>* bytes);
  // The window lost the focus: keys let go elsewhere would never send their
  // break codes, so every held key is released now.
  void release_all(std::vector<uint8_t>* bytes);

  bool held(SDL_Scancode key) const;

 private:
  std::vector<bool> held_ = std::vector<bool>(SDL_NUM_SCANCODES);
  std::vector<bool> kept_ = std::vector<bool>(SDL_NUM_SCANCODES);
};

}  // namespace pc::window
