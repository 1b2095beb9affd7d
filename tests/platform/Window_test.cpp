#include "platform/Window.h"

#include <gtest/gtest.h>

#include "sdl/SdlKeys.h"

namespace {

// SDL scancodes are the USB keyboard usage numbers.
TEST(KeyCodeTest, SdlScancodesGiveTheKeyboardScanCodes) {
  struct Case {
    int scancode;
    uint8_t code;
  };
  const Case cases[] = {
      {41, 0x01},   // Esc
      {30, 0x02},   // 1
      {39, 0x0B},   // 0
      {4, 0x1E},    // A
      {29, 0x2C},   // Z
      {224, 0x1D},  // L Ctrl
      {226, 0x38},  // Alt
      {230, 0xB8},  // AltGr
      {88, 0x9C},   // Keypad Enter
      {99, 0x53},   // Keypad .
      {68, 0x57},   // F11
      {82, 0xC8},   // Up
      {81, 0xD0},   // Down
      {101, 0xDD},  // AppMenu
      {0, 0},       // unknown
      {-1, 0},     {100000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::KeyCodeFromSdlScancode(c.scancode), c.code) << c.scancode;
}

}  // namespace
