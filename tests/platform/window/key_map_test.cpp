// SDL keys to the bytes of a PC keyboard (scan code set 1).
#include "platform/window/private/key_map.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct KeyCase {
  SDL_Scancode key;
  Bytes make;
  Bytes brk;
};

// clang-format off
const KeyCase kKeys[] = {
  // The keys packview reads, then a sample of the rest.
  {SDL_SCANCODE_UP,          {0xE0, 0x48}, {0xE0, 0xC8}},
  {SDL_SCANCODE_DOWN,        {0xE0, 0x50}, {0xE0, 0xD0}},
  {SDL_SCANCODE_LEFT,        {0xE0, 0x4B}, {0xE0, 0xCB}},
  {SDL_SCANCODE_RIGHT,       {0xE0, 0x4D}, {0xE0, 0xCD}},
  {SDL_SCANCODE_PAGEUP,      {0xE0, 0x49}, {0xE0, 0xC9}},
  {SDL_SCANCODE_PAGEDOWN,    {0xE0, 0x51}, {0xE0, 0xD1}},
  {SDL_SCANCODE_RETURN,      {0x1C},       {0x9C}},
  {SDL_SCANCODE_KP_ENTER,    {0xE0, 0x1C}, {0xE0, 0x9C}},
  {SDL_SCANCODE_ESCAPE,      {0x01},       {0x81}},
  {SDL_SCANCODE_F6,          {0x40},       {0xC0}},
  {SDL_SCANCODE_F10,         {0x44},       {0xC4}},
  {SDL_SCANCODE_F12,         {0x58},       {0xD8}},
  {SDL_SCANCODE_A,           {0x1E},       {0x9E}},
  {SDL_SCANCODE_Z,           {0x2C},       {0xAC}},
  {SDL_SCANCODE_1,           {0x02},       {0x82}},
  {SDL_SCANCODE_0,           {0x0B},       {0x8B}},
  {SDL_SCANCODE_SPACE,       {0x39},       {0xB9}},
  {SDL_SCANCODE_LSHIFT,      {0x2A},       {0xAA}},
  {SDL_SCANCODE_RSHIFT,      {0x36},       {0xB6}},
  {SDL_SCANCODE_LCTRL,       {0x1D},       {0x9D}},
  {SDL_SCANCODE_RCTRL,       {0xE0, 0x1D}, {0xE0, 0x9D}},
  {SDL_SCANCODE_LALT,        {0x38},       {0xB8}},
  {SDL_SCANCODE_RALT,        {0xE0, 0x38}, {0xE0, 0xB8}},
  {SDL_SCANCODE_KP_8,        {0x48},       {0xC8}},  // the keypad's own Up
  {SDL_SCANCODE_KP_DIVIDE,   {0xE0, 0x35}, {0xE0, 0xB5}},
  {SDL_SCANCODE_DELETE,      {0xE0, 0x53}, {0xE0, 0xD3}},
  {SDL_SCANCODE_NONUSBACKSLASH, {0x56},    {0xD6}},
  {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
  {SDL_SCANCODE_PAUSE,       {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
};
// clang-format on

TEST(KeyMap, SendsSetOneMakeAndBreakCodes) {
  for (const KeyCase& c : kKeys) {
    Bytes make, brk;
    EXPECT_TRUE(pc::window::set1_bytes(c.key, true, &make))
        << SDL_GetScancodeName(c.key);
    EXPECT_TRUE(pc::window::set1_bytes(c.key, false, &brk))
        << SDL_GetScancodeName(c.key);
    EXPECT_EQ(make, c.make) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(brk, c.brk) << SDL_GetScancodeName(c.key);
  }
}

TEST(KeyMap, EveryMakeCodeIsUniqueAndBreaksWithBitSeven) {
  // Two SDL keys may share a PC key (the ISO board's # and the backslash),
  // but no other two may send the same bytes.
  std::vector<std::pair<Bytes, SDL_Scancode>> seen;
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    auto key = static_cast<SDL_Scancode>(code);
    if (key == SDL_SCANCODE_PAUSE || key == SDL_SCANCODE_PRINTSCREEN) continue;
    Bytes make, brk;
    if (!pc::window::set1_bytes(key, true, &make)) {
      EXPECT_TRUE(make.empty());
      continue;
    }
    ASSERT_TRUE(pc::window::set1_bytes(key, false, &brk));
    ASSERT_EQ(make.size(), brk.size());
    EXPECT_EQ(make.back() | 0x80, brk.back()) << SDL_GetScancodeName(key);
    EXPECT_LT(make.back(), 0x80) << SDL_GetScancodeName(key);
    if (make.size() == 2) {
      EXPECT_EQ(make[0], 0xE0);
    }
    for (const auto& [bytes, other] : seen) {
      if (bytes == make && other != SDL_SCANCODE_BACKSLASH) {
        ADD_FAILURE() << SDL_GetScancodeName(key) << " sends the bytes of "
                      << SDL_GetScancodeName(other);
      }
    }
    seen.emplace_back(make, key);
  }
}

TEST(KeyMap, KeysAPcLacksSendNothing) {
  for (SDL_Scancode key :
       {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_AUDIOPLAY, SDL_SCANCODE_F13,
        SDL_SCANCODE_MODE, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 5)}) {
    Bytes bytes;
    EXPECT_FALSE(pc::window::set1_bytes(key, true, &bytes)) << int{key};
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace

namespace {

using pc::window::HostKeyboard;

TEST(HostKeyboard, RepeatsAreTypematicMakeCodes) {
  HostKeyboard keyboard;
  Bytes bytes;
  keyboard.key(SDL_SCANCODE_DOWN, true, false, false, &bytes);
  keyboard.key(SDL_SCANCODE_DOWN, true, true, false, &bytes);
  keyboard.key(SDL_SCANCODE_DOWN, true, true, false, &bytes);
  keyboard.key(SDL_SCANCODE_DOWN, false, false, false, &bytes);
  EXPECT_EQ(bytes, (Bytes{0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0}));
  // A release with no press before it (the press went to another window)
  // sends nothing.
  bytes.clear();
  keyboard.key(SDL_SCANCODE_ESCAPE, false, false, false, &bytes);
  EXPECT_TRUE(bytes.empty());
}

TEST(HostKeyboard, FullScreenKeysNeverReachTheProgram) {
  struct Case {
    const char* what;
    SDL_Scancode key;
    bool alt;
  };
  const Case cases[] = {{"F11", SDL_SCANCODE_F11, false},
                        {"Alt+Enter", SDL_SCANCODE_RETURN, true},
                        {"Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, true}};
  for (const Case& c : cases) {
    HostKeyboard keyboard;
    Bytes bytes;
    EXPECT_EQ(keyboard.key(c.key, true, false, c.alt, &bytes),
              HostKeyboard::Action::kToggleFullscreen)
        << c.what;
    EXPECT_EQ(keyboard.key(c.key, true, true, c.alt, &bytes),
              HostKeyboard::Action::kNone)
        << c.what << " repeating";
    // Alt may be let go first: the key's release is still the window's.
    EXPECT_EQ(keyboard.key(c.key, false, false, false, &bytes),
              HostKeyboard::Action::kNone)
        << c.what;
    EXPECT_TRUE(bytes.empty()) << c.what;
  }
  // Enter without Alt is the program's, and Alt pressed while Enter is held
  // does not take Enter's release away from it.
  HostKeyboard keyboard;
  Bytes bytes;
  keyboard.key(SDL_SCANCODE_RETURN, true, false, false, &bytes);
  keyboard.key(SDL_SCANCODE_RETURN, true, true, true, &bytes);
  keyboard.key(SDL_SCANCODE_RETURN, false, false, true, &bytes);
  EXPECT_EQ(bytes, (Bytes{0x1C, 0x1C, 0x9C}));
}

TEST(HostKeyboard, LosingTheFocusReleasesEveryHeldKey) {
  HostKeyboard keyboard;
  Bytes bytes;
  keyboard.key(SDL_SCANCODE_LEFT, true, false, false, &bytes);
  keyboard.key(SDL_SCANCODE_A, true, false, false, &bytes);
  keyboard.key(SDL_SCANCODE_F11, true, false, false, &bytes);
  bytes.clear();
  keyboard.release_all(&bytes);
  EXPECT_EQ(bytes, (Bytes{0x9E, 0xE0, 0xCB}));
  EXPECT_FALSE(keyboard.held(SDL_SCANCODE_LEFT));
  // Nothing is left to release, and the keys' later releases are silent;
  // F11 is no longer kept by the window, so its next press toggles again.
  bytes.clear();
  keyboard.release_all(&bytes);
  keyboard.key(SDL_SCANCODE_LEFT, false, false, false, &bytes);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(keyboard.key(SDL_SCANCODE_F11, true, false, false, &bytes),
            HostKeyboard::Action::kToggleFullscreen);
}

}  // namespace
