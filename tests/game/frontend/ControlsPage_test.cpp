/*
 * Checks the key and button bindings behind the controls page: the default tables, the names of
 * keys, the capture of a new binding, conflicts between actions and saving to the registry. The
 * bindings live in global tables, which the fixture copies before each test and puts back
 * afterwards. A capture is driven by hand, with eight words of held keys and eight of held buttons
 * passed to each update. It first has to see everything released, and then writes the next press
 * into the tables, where the tests read it back.
 */
#include "game/frontend/ControlsPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/core/InputDevice.h"
#include "platform/Registry.h"
#include "support/TestResources.h"
#include "support/TestSupport.h"

namespace {

constexpr uint8_t kUp = 0xC8, kA = 0x1E, kZ = 0x2C;
// Rows of the page, which are not action numbers. The two agree for 0 and 5, but CPU Up is row 35
// and action 32.
constexpr int32_t kClimbRow = 0, kFireRow = 5, kCpuUpRow = 35;

const ControlDescriptor* Control(const char* name) {
  // The list ends at an entry without a name. A name that is not found gives null.
  for (const ControlName* n = ControlNames; n->name; ++n) {
    if (std::strcmp(n->name, name) == 0) return n->control;
  }
  return nullptr;
}

// Sets one bit for each code in a set of 256 and clears the rest. 0xC8 is 200, so it becomes bit 8
// of word 6. The size is written out as 32 because words is only a pointer here.
void Hold(uint32_t words[8], std::initializer_list<uint8_t> codes) {
  std::memset(words, 0, 32);
  for (uint8_t c : codes) words[c >> 5] |= 1u << (c & 31);
}

class ControlsPageTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    // Whole copies of the tables. Some tests also use them halfway through to return to the
    // starting bindings.
    savedKeys = PlayerKeyBindings;
    savedLevelKeys = LevelKeyBindings;
    savedButtons = JoystickBindings;
  }
  void TearDown() override {
    PlayerKeyBindings = savedKeys;
    LevelKeyBindings = savedLevelKeys;
    JoystickBindings = savedButtons;
  }
  // One entry longer than the number of actions, for the closing entry with a null descriptor.
  std::array<ButtonBindingEntry, kPlayerKeyActions + 1> savedKeys;
  std::array<ButtonBindingEntry, kLevelKeyActions + 1> savedLevelKeys;
  std::array<ButtonBindingEntry, kJoystickButtons + 1> savedButtons;
};

TEST_F(ControlsPageTest, TablesStartWithTheDefaultKeysAndNoAltExclusion) {
  EXPECT_EQ(Controls_GetBinding(0)->descriptor, Control("Climb"));
  EXPECT_EQ(Controls_GetBinding(0)->required[0][0], kUp);
  EXPECT_EQ(Controls_GetBinding(43)->descriptor, Control("First Person"));
  EXPECT_EQ(Controls_GetBinding(43)->required[0][0], 0x58);
  EXPECT_EQ(PlayerKeyBindings[kPlayerKeyActions].descriptor, nullptr);
  EXPECT_EQ(JoystickBindings[0].descriptor, Control("Fire"));
  EXPECT_EQ(JoystickBindings[13].descriptor, Control("CargoRotR"));
  // This has to run before the defaults are restored, because restoring adds left Alt as an
  // excluded key to every player action. The level keys stay without it.
  for (int a = 0; a < kPlayerKeyActions; ++a) EXPECT_EQ(PlayerKeyBindings[a].excluded[0][0], 0) << a;
  Controls_RestoreDefaults();
  for (int a = 0; a < kPlayerKeyActions; ++a) EXPECT_EQ(PlayerKeyBindings[a].excluded[0][0], kLeftAltKey) << a;
  EXPECT_EQ(LevelKeyBindings[0].excluded[0][0], 0);
}

TEST_F(ControlsPageTest, KeyNames) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  const Case cases[] = {{0x01, "Esc"}, {0x0B, "0"},        {0x2B, "\\"}, {0x39, "Space"},
                        {0x44, "F10"}, {0x53, "Keypad ."}, {0x54, ""},   {0x58, "F12"},
                        {0xC8, "Up"},  {0xDD, "AppMenu"},  {0xDE, ""},   {0, ""}};
  // A code without a name gives an empty string and not null.
  for (const Case& c : cases) EXPECT_STREQ(KeyName(c.code), c.name) << c.code;
}

TEST_F(ControlsPageTest, ACaptureWaitsForEverythingReleasedThenTakesAChord) {
  ControlsCapture capture;
  capture.Start(kFireRow);
  uint32_t keys[8], buttons[8];
  Hold(keys, {kA});  // held from the select
  Hold(buttons, {});
  EXPECT_FALSE(capture.Update(keys, buttons));
  EXPECT_FALSE(capture.Update(keys, buttons));
  Hold(keys, {});
  // The keys are up now, but a held button must keep the capture waiting just as a key does.
  Hold(buttons, {3});
  EXPECT_FALSE(capture.Update(keys, buttons));  // a button still held
  Hold(buttons, {});
  // The update that first sees everything released only notes it. The binding is taken from a
  // later press.
  EXPECT_FALSE(capture.Update(keys, buttons));
  EXPECT_TRUE(capture.released);
  Hold(keys, {kZ, kA});
  EXPECT_TRUE(capture.Update(keys, buttons));
  EXPECT_FALSE(capture.waiting);
  // The chord is stored by rising code whatever the order of pressing, A (0x1E) before Z (0x2C),
  // and the unused places are 0.
  const uint8_t* held = Controls_GetBinding(5)->required[0];
  EXPECT_EQ(std::vector<uint8_t>(held, held + 4), (std::vector<uint8_t>{kA, kZ, 0, 0}));
}

TEST_F(ControlsPageTest, AButtonTakesTheActionFromTheOtherButtons) {
  ControlsCapture capture;
  capture.Start(kFireRow);
  uint32_t keys[8], buttons[8];
  Hold(keys, {});
  Hold(buttons, {});
  capture.Update(keys, buttons);
  Hold(buttons, {3, 5});
  EXPECT_TRUE(capture.Update(keys, buttons));
  // Of the two buttons held the lower one wins. Bit 3 belongs to entry 2, since the bits count
  // from 1 and the entries from 0.
  EXPECT_EQ(JoystickBindings[2].descriptor, Control("Fire"));
  // This entry had Fire by default. An action sits on one button only, so it loses it.
  EXPECT_EQ(JoystickBindings[0].descriptor, &NothingControl);
  // Out of range: the capture ends, nothing changes.
  capture.Start(kFireRow);
  Hold(buttons, {});
  capture.Update(keys, buttons);
  Hold(buttons, {20});
  EXPECT_TRUE(capture.Update(keys, buttons));
  EXPECT_EQ(JoystickBindings[2].descriptor, Control("Fire"));
  // No joystick: keys only.
  capture.Start(kFireRow);
  capture.Update(keys, nullptr);
  EXPECT_TRUE(capture.released);
}

TEST_F(ControlsPageTest, ConflictsShareTheFirstKeyOutsideTheMenuActions) {
  // By default Climb and CPU Up share the Up key, so this already shows that the menu actions are
  // left out.
  for (int a = 0; a < kActionCount; ++a) EXPECT_FALSE(Controls_HasConflict(a)) << a;
  Controls_GetBinding(5)->required[0][0] = kUp;  // Fire on Up, as Climb
  EXPECT_TRUE(Controls_HasConflict(5));
  EXPECT_TRUE(Controls_HasConflict(0));
  EXPECT_FALSE(Controls_HasConflict(32));  // CPU Up is on Up too, but never counts
  // Back to the starting keys, so that only the next change can cause a conflict.
  PlayerKeyBindings = savedKeys;
  Controls_GetBinding(32)->required[0][0] = kZ;  // CPU Up on Fire's key
  EXPECT_FALSE(Controls_HasConflict(5));
  EXPECT_FALSE(Controls_HasConflict(32));
  (void)kClimbRow;
  (void)kCpuUpRow;
}

TEST_F(ControlsPageTest, SelectionsRoundTripThroughTheRegistry) {
  testresources::Installed resources;
  ResourceType& texts = resources.Type(0);
  texts.GrowSlots(1000);
  std::vector<std::string> labels;
  // The text slots point into these strings. If the vector grew and moved them, the earlier
  // pointers would be left dangling.
  labels.reserve(kActionCount);
  for (const ControlsRow& row : ControlsRows) {
    labels.push_back("Label " + std::to_string(row.text));
    texts.slots[row.text] = labels.back().data();
  }
  texts.slots[ControlsRows[10].text] = const_cast<char*>("");  // an empty label is no value name
  Controls_GetBinding(5)->required[0][0] = kZ;
  Controls_GetBinding(5)->required[0][1] = kA;   // a chord: only its first key is kept
  Controls_GetBinding(31)->required[0][0] = kA;  // row 10's action
  JoystickBindings[0].descriptor = &NothingControl;
  JoystickBindings[1].descriptor = Control("Map");

  platform::RegistryKey* key = nullptr;
  ASSERT_EQ(platform::Registry_CreateKey(platform::RegistryRoot::CurrentUser, "Software\\Test\\Key Selections", &key),
            platform::kOk);
  Controls_SaveBindings(key);
  char value[64];
  ASSERT_EQ(platform::Registry_QueryString(key, "Label 905", value, sizeof value), platform::kOk);
  EXPECT_STREQ(value, "Z");
  EXPECT_NE(platform::Registry_QueryString(key, "", value, sizeof value), platform::kOk);
  EXPECT_NE(platform::Registry_QueryString(key, "Joystick1", value, sizeof value), platform::kOk);  // nothing
  ASSERT_EQ(platform::Registry_QueryString(key, "Joystick2", value, sizeof value), platform::kOk);
  EXPECT_STREQ(value, "Map");

  // Both tables return to their defaults, so any difference found after loading must have come
  // from the registry.
  PlayerKeyBindings = savedKeys;
  JoystickBindings = savedButtons;
  platform::Registry_SetString(key, "Label 903", "no such key");  // skipped
  Controls_LoadBindings(key);
  EXPECT_EQ(Controls_GetBinding(5)->required[0][0], kZ);
  EXPECT_EQ(Controls_GetBinding(5)->required[0][1], 0);
  EXPECT_EQ(Controls_GetBinding(0)->required[0][0], kUp);
  EXPECT_EQ(Controls_GetBinding(31)->required[0][0], 0x0F);  // its row was not saved
  EXPECT_EQ(JoystickBindings[1].descriptor, Control("Map"));
  // Nothing was saved for a button without an action, so loading leaves the default in place.
  EXPECT_EQ(JoystickBindings[0].descriptor, Control("Fire"));
  platform::Registry_CloseKey(key);
}

class FakeKeyboard final : public InputDevice {
 public:
  FakeKeyboard() : InputDevice(kInputKeyboard, 256, 0, 0) {}
  void Hold(std::initializer_list<uint8_t> codes) {
    // The lock keeps a reader that takes the same mutex from seeing the words cleared but not yet
    // set.
    std::lock_guard guard(ControlsMutex());
    ::Hold(state.buttons, codes);
  }
};

// The result tells whether a key is down, and the text names it only on the first call of a press.
// A held key therefore gives true with an empty text until everything is released.
TEST_F(ControlsPageTest, ReadKeyNameGivesEachPressOnce) {
  FakeKeyboard keyboard;
  // Filled beforehand, to show that the text is emptied even when no key is down.
  char text[8] = "xx";
  EXPECT_FALSE(Keyboard_ReadKeyName(text, sizeof text));
  EXPECT_STREQ(text, "");
  keyboard.Hold({0xC8, 0x1E});
  EXPECT_TRUE(Keyboard_ReadKeyName(text, sizeof text));
  EXPECT_STREQ(text, "A");                               // the lowest code
  EXPECT_TRUE(Keyboard_ReadKeyName(text, sizeof text));  // still held: no name
  EXPECT_STREQ(text, "");
  keyboard.Hold({});
  EXPECT_FALSE(Keyboard_ReadKeyName(text, sizeof text));
  keyboard.Hold({0x0E});
  char small[5];
  EXPECT_TRUE(Keyboard_ReadKeyName(small, sizeof small));
  EXPECT_STREQ(small, "Back");  // at most size - 1 characters and the NUL
  keyboard.Hold({});
  EXPECT_FALSE(Keyboard_ReadKeyName(text, sizeof text));
}

}  // namespace
