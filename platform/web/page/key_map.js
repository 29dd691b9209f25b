// Browser key events as a PC keyboard sends them: scan code set 1, the same
// keys as the window back-end (platform/window/key_map.cpp). A key of the
// enhanced keyboard comes after 0xE0; a release is the make code with bit 7.

const EXTENDED = 0xe0;
const BREAK_BIT = 0x80;

// KeyboardEvent.code -> [make code, sent after 0xE0]
const SET1 = new Map([
  ["Escape", [0x01]], ["Digit1", [0x02]], ["Digit2", [0x03]],
  ["Digit3", [0x04]], ["Digit4", [0x05]], ["Digit5", [0x06]],
  ["Digit6", [0x07]], ["Digit7", [0x08]], ["Digit8", [0x09]],
  ["Digit9", [0x0a]], ["Digit0", [0x0b]], ["Minus", [0x0c]],
  ["Equal", [0x0d]], ["Backspace", [0x0e]], ["Tab", [0x0f]],
  ["KeyQ", [0x10]], ["KeyW", [0x11]], ["KeyE", [0x12]], ["KeyR", [0x13]],
  ["KeyT", [0x14]], ["KeyY", [0x15]], ["KeyU", [0x16]], ["KeyI", [0x17]],
  ["KeyO", [0x18]], ["KeyP", [0x19]], ["BracketLeft", [0x1a]],
  ["BracketRight", [0x1b]], ["Enter", [0x1c]], ["ControlLeft", [0x1d]],
  ["KeyA", [0x1e]], ["KeyS", [0x1f]], ["KeyD", [0x20]], ["KeyF", [0x21]],
  ["KeyG", [0x22]], ["KeyH", [0x23]], ["KeyJ", [0x24]], ["KeyK", [0x25]],
  ["KeyL", [0x26]], ["Semicolon", [0x27]], ["Quote", [0x28]],
  ["Backquote", [0x29]], ["ShiftLeft", [0x2a]], ["Backslash", [0x2b]],
  ["KeyZ", [0x2c]], ["KeyX", [0x2d]], ["KeyC", [0x2e]], ["KeyV", [0x2f]],
  ["KeyB", [0x30]], ["KeyN", [0x31]], ["KeyM", [0x32]], ["Comma", [0x33]],
  ["Period", [0x34]], ["Slash", [0x35]], ["ShiftRight", [0x36]],
  ["NumpadMultiply", [0x37]], ["AltLeft", [0x38]], ["Space", [0x39]],
  ["CapsLock", [0x3a]], ["F1", [0x3b]], ["F2", [0x3c]], ["F3", [0x3d]],
  ["F4", [0x3e]], ["F5", [0x3f]], ["F6", [0x40]], ["F7", [0x41]],
  ["F8", [0x42]], ["F9", [0x43]], ["F10", [0x44]], ["NumLock", [0x45]],
  ["ScrollLock", [0x46]], ["Numpad7", [0x47]], ["Numpad8", [0x48]],
  ["Numpad9", [0x49]], ["NumpadSubtract", [0x4a]], ["Numpad4", [0x4b]],
  ["Numpad5", [0x4c]], ["Numpad6", [0x4d]], ["NumpadAdd", [0x4e]],
  ["Numpad1", [0x4f]], ["Numpad2", [0x50]], ["Numpad3", [0x51]],
  ["Numpad0", [0x52]], ["NumpadDecimal", [0x53]], ["IntlBackslash", [0x56]],
  ["F11", [0x57]], ["F12", [0x58]],
  ["NumpadEnter", [0x1c, true]], ["ControlRight", [0x1d, true]],
  ["NumpadDivide", [0x35, true]], ["AltRight", [0x38, true]],
  ["Home", [0x47, true]], ["ArrowUp", [0x48, true]],
  ["PageUp", [0x49, true]], ["ArrowLeft", [0x4b, true]],
  ["ArrowRight", [0x4d, true]], ["End", [0x4f, true]],
  ["ArrowDown", [0x50, true]], ["PageDown", [0x51, true]],
  ["Insert", [0x52, true]], ["Delete", [0x53, true]],
  ["MetaLeft", [0x5b, true]], ["MetaRight", [0x5c, true]],
  ["ContextMenu", [0x5d, true]],
]);

// The bytes for `code` going down or up, or null for a key a PC lacks.
// Print Screen comes wrapped in a fake Shift; Pause sends its whole
// sequence on the way down and nothing on the way up.
export function set1Bytes(code, pressed) {
  if (code === "PrintScreen") {
    return pressed ? [0xe0, 0x2a, 0xe0, 0x37] : [0xe0, 0xb7, 0xe0, 0xaa];
  }
  if (code === "Pause") return pressed ? [0xe1, 0x1d, 0x45, 0xe1, 0x9d, 0xc5] : [];
  const key = SET1.get(code);
  if (!key) return null;
  const [make, extended] = key;
  const byte = pressed ? make : make | BREAK_BIT;
  return extended ? [EXTENDED, byte] : [byte];
}

// What HostKeyboard.key gives for F11 or Alt+Enter, which the page keeps
// from the program, as the window does: the screen goes full or back.
export const TOGGLE_FULLSCREEN = "toggle fullscreen";

// Which keys are down, so that a held key repeats its make code (as a
// typematic keyboard does) and every held key is let go when the page
// loses the focus.
export class HostKeyboard {
  constructor() {
    this.held = new Set();
    this.kept = new Set();  // down as the page's own keys
  }

  // The bytes of one key event, TOGGLE_FULLSCREEN, or null when the key is
  // not the program's.
  key(code, down, alt = false) {
    const enter = code === "Enter" || code === "NumpadEnter";
    if (down && !this.held.has(code) && (code === "F11" || (alt && enter))) {
      const repeat = this.kept.has(code);
      this.kept.add(code);
      return repeat ? null : TOGGLE_FULLSCREEN;
    }
    if (this.kept.has(code)) {
      if (!down) this.kept.delete(code);
      return null;
    }
    if (down) {
      const bytes = set1Bytes(code, true);
      if (bytes) this.held.add(code);
      return bytes;
    }
    if (!this.held.has(code)) return null;
    this.held.delete(code);
    return set1Bytes(code, false);
  }

  releaseAll() {
    const bytes = [];
    for (const code of this.held) bytes.push(...set1Bytes(code, false));
    this.held.clear();
    return bytes;
  }
}
