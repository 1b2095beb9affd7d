/*
 * Lets the player spell a name on a turning wheel of three rings or type it, then stores it and
 * asks the flow for the next mode. Input routines find the page by owner number and call its
 * methods, which move cursor or change editText; ConfirmName only starts leaveTimer, and Update
 * counts it down and calls StoreName. leaveTimer ties the parts together: 0 means editing, larger
 * values drive the leaving animation in Draw, and 1 marks its end. A failed save keeps the page up
 * with saveFailed set, which changes what Select and Retry do.
 */
#include "game/frontend/NameEntryPage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "game/base/DisplaySetup.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/InsetView.h"
#include "game/base/Settings.h"
#include "game/frontend/ControlsPage.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/LoadingScreen.h"
#include "game/frontend/SaveManager.h"
#include "game/frontend/Screens.h"
#include "game/player/PlayerController.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/InputDevice.h"
#include "kit/core/Resource.h"
#include "kit/core/TaskLoop.h"
#include "kit/core/ViewState.h"
#include "kit/font/Font.h"

DEFINE_MODULE(NameEntryModule, {Module_NoInit, Noop}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {GameClockModule_Open, GameClockModule_Close},
              {LevelIntroScreenModule_Open, LevelIntroScreenModule_Close}, {WorldModule_Open, WorldModule_Close})

constinit const char NameEntryCharacters[kWheelPositions + 1] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "1234567890  -.,:.         ";

// The page's cheat words, kept as plain text: they guard nothing.
constinit const HiddenName NameEntryHiddenNames[6] = {
    {"STURDY NOW", 0x02},  {"PASS ON THE WALNUT", 0x01}, {"QUOTH LARK BY MOON", 0x04},
    {"WE ARE CALM", 0x20}, {"MY COPPERSMITHS", 0x40},    {"OPAL MINTERS", 0x80},
};

namespace {

constexpr uint8_t kEsc = 0x01, kTab = 0x0F, kEnter = 0x1C, kLeftAlt = 0x38, kF1 = 0x3B, kR = 0x13, kUp = 0xC8,
                  kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD;
constexpr int kJoystickButtons = 16;
constexpr int32_t kBackgroundColour = 32;
constexpr int32_t kAcceptedText = 224, kPromptText = 277, kDeleteText = 279, kOkText = 280, kLeavingText = 354,
                  kFailedText = 871, kFailedHelpText = 39;
constexpr int32_t kMarkerGraphic = 7;

// Gives null when there is no flow, no screen has this owner, or the one that has it is not a
// NameEntryPage; the callers then drop the event.
NameEntryPage* PageOfOwner(uint32_t owner) {
  GameFlow* flow = Game_GetFlow();
  if (!flow) return nullptr;
  for (TaskListNode* n = flow->gameScreens.head.next; n && n != &flow->gameScreens.tail; n = n->next) {
    auto* screen = static_cast<Screen*>(n->owner);
    if (screen && screen->Owner() == owner) return dynamic_cast<NameEntryPage*>(screen);
  }
  return nullptr;
}

void OkControl(uint32_t owner, int32_t value, uint64_t) {
  if (!value) return;
  if (NameEntryPage* page = PageOfOwner(owner)) page->OnOk();
}
void RetryControl(uint32_t owner, int32_t value, uint64_t) {
  if (!value) return;
  if (NameEntryPage* page = PageOfOwner(owner)) page->OnRetry();
}
void QuitControl(uint32_t, int32_t value, uint64_t) {
  if (value) App_RequestQuit();
}
void NothingControl(uint32_t, int32_t, uint64_t) {}

constinit const ControlDescriptor SelectDescriptor{ScreenControl_Select, kControlPostTimeStamp, 0};
constinit const ControlDescriptor UpDescriptor{ScreenControl_Up, kControlPostTimeStamp, 0};
constinit const ControlDescriptor DownDescriptor{ScreenControl_Down, kControlPostTimeStamp, 0};
constinit const ControlDescriptor LeftDescriptor{ScreenControl_Left, kControlPostTimeStamp, 0};
constinit const ControlDescriptor RightDescriptor{ScreenControl_Right, kControlPostTimeStamp, 0};
constinit const ControlDescriptor CancelDescriptor{ScreenControl_Cancel, kControlPostTimeStamp, 0};
constinit const ControlDescriptor OkDescriptor{OkControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor RetryDescriptor{RetryControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor QuitDescriptor{QuitControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor NothingDescriptor{NothingControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor FullScreenDescriptor{Game_ToggleFullScreen, kControlPostTimeStamp, 0};

constexpr auto Press = Screen_Press;

constinit const ButtonBindingEntry PageKeys[] = {
    Press(&CancelDescriptor, kEsc),
    Press(&OkDescriptor, kTab),
    {&SelectDescriptor, {{kEnter}}, {{kLeftAlt}}},
    Press(&UpDescriptor, kUp),
    Press(&DownDescriptor, kDown),
    Press(&LeftDescriptor, kLeft),
    Press(&RightDescriptor, kRight),
    Press(&RetryDescriptor, kR),
    {&FullScreenDescriptor, {{kLeftAlt, kEnter}}, {}},
    {&NothingDescriptor, {{kLeftAlt, kF1}}, {}},
    {&QuitDescriptor, {{kLeftAlt, kEsc}}, {}},
    {},
};
constinit const ButtonBindingEntry PagePad[] = {
    Press(&CancelDescriptor, 13), Press(&OkDescriptor, 4),     Press(&UpDescriptor, 5),
    Press(&DownDescriptor, 7),    Press(&LeftDescriptor, 8),   Press(&RightDescriptor, 6),
    Press(&SelectDescriptor, 15), Press(&RetryDescriptor, 14), {},
};
// Button numbers start at 1 while j starts at 0. The array is one longer than the buttons so that
// its last entry stays empty and ends the table, as the {} does in the other tables.
constexpr std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickSelects() {
  std::array<ButtonBindingEntry, kJoystickButtons + 1> t{};
  for (int j = 0; j < kJoystickButtons; ++j) t[j] = Press(&SelectDescriptor, static_cast<uint8_t>(j + 1));
  return t;
}
constinit const std::array<ButtonBindingEntry, kJoystickButtons + 1> PageJoystick = JoystickSelects();

constexpr BindingTable PageBindingTable() {
  BindingTable t{};
  t.buttons[kInputKeyboard] = PageKeys;
  t.buttons[kInputJoystick] = PageJoystick.data();
  t.axes[kInputJoystick] = MenuAxisBindings;
  for (int type = 6; type <= 9; ++type) t.buttons[type] = PagePad;
  t.axes[8] = MenuAxisBindingsFine;
  t.axes[9] = MenuAxisBindingsFine;
  return t;
}
constinit const BindingTable PageTable = PageBindingTable();

TextLight ShadeLight(int32_t id, int32_t scale = 32768) {
  // Mid grey stands in when the Shade entry is missing. A scale of 32768 keeps a colour and 16384
  // halves it, 128 to 64; callers must stay at or below 32768, as more could overflow a byte.
  uint8_t bytes[4] = {128, 128, 128, 0};
  if (const void* record = Resource_Entry(ResourceTable::Shade, id)) std::memcpy(bytes, record, 4);
  auto s = [&](uint8_t c) { return static_cast<uint8_t>(c * scale / 32768); };
  return {s(bytes[0]), s(bytes[1]), s(bytes[2]), 0};
}

const char* PageText(int32_t id) {
  const char* text = static_cast<const char*>(Resource_Entry(ResourceTable::Text, id));
  return text ? text : "";
}

// A line of Font 0 at (x, y), or centred on x; its pen's end.
int32_t DrawLine(Renderer& renderer, const char* text, int32_t x, int32_t y, TextLight colour, bool centred,
                 int32_t wrap = 0, int32_t reveal = -1) {
  TextRecord record;
  if (!Game_Font0Text(&record, text, x, y, colour, centred)) return x;
  // A reveal needs the wrapped routine even without a wrap width, which then stays 0. A reveal
  // time of 0 still counts as a reveal; a negative one turns it off.
  if (wrap > 0 || reveal >= 0) {
    record.wrapWidth = wrap;
    if (reveal >= 0) {
      record.flags |= kTextReveal;
      record.revealTime = reveal;
    }
    Font_DrawTextWrapped(renderer, &record);
  } else {
    Font_DrawText(renderer, &record);
  }
  return record.x;
}

}  // namespace

NameEntryPage::NameEntryPage(GameFlow* flow_, DisplayHook* hook_) : Screen(flow_, hook_), mode(flow_->requestedMode) {
  SetControlMap(&map);
  if (mode == kModeNetNameEntry || mode == kModeNetNameEntry2) {
    Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
  } else {
    Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
  }
  maxLength = mode == kModeNetNameEntry2 ? kInitialsMaxLength : kNameEntryMaxLength;
  std::snprintf(editText, static_cast<size_t>(maxLength) + 1, "%s", mode == kModeNetNameEntry2 ? initials : name);
  // The default name stands for no name of the player's own: the text starts
  // empty (an empty name stores the default all the same), so that a typed
  // name is the player's alone.
  if (mode != kModeNetNameEntry2 && std::strcmp(editText, kDefaultPlayerName) == 0) editText[0] = '\0';
  // With a name already there the cursor waits on OK, so one Select accepts it.
  if (editText[0]) cursor = kWheelOk;
  if (Status s = InputBindings_Build(&bindings, PageTable, Owner())) {
    InputBindings_Release(&bindings);
    Status_Throw(s);
  }
  InputBindings_Attach(&map, bindings);
  localPlayer = Player_GetLocal();
  Status_Throw(GameClock_Reset());
}

NameEntryPage::~NameEntryPage() { InputBindings_Release(&bindings); }

int32_t NameEntryPage::GetKind() const { return kScreenNameEntry; }

// A full text ignores the character. editText must have room for maxLength characters and the
// closing zero, since both bytes are written here.
void NameEntryPage::Append(char c) {
  const size_t length = std::strlen(editText);
  if (static_cast<int32_t>(length) >= maxLength) return;
  editText[length] = c;
  editText[length + 1] = '\0';
}

void NameEntryPage::RemoveLast() {
  const size_t length = std::strlen(editText);
  if (length) editText[length - 1] = '\0';
}

void NameEntryPage::OnUp() {
  // Two rows forward among three is one row back, without a negative remainder: from F at 5 the
  // cursor goes to 57, the 6 in the digit row.
  cursor = (cursor + 2 * kWheelRowLength) % kWheelPositions;
  ForceFeedback_Play(kNameEntryWheelEffect, kForceFeedbackDefaultIterations);
}

void NameEntryPage::OnDown() {
  cursor = (cursor + kWheelRowLength) % kWheelPositions;
  ForceFeedback_Play(kNameEntryWheelEffect, kForceFeedbackDefaultIterations);
}

void NameEntryPage::OnLeft() {
  // The test against 0 is needed because -1 / kWheelRowLength is also 0 and would count as the
  // same row. With 26 places a row, a step left from 26 goes to 51 and from 0 to 25.
  const bool sameRow = cursor - 1 >= 0 && (cursor - 1) / kWheelRowLength == cursor / kWheelRowLength;
  cursor = sameRow ? cursor - 1 : cursor + kWheelRowLength - 1;
  // Moving the cursor shifts every column by one place at once in Draw. This turn the other way
  // offsets the jump, and Update lets it run down to 0, so the wheel glides into place.
  wheelTurn -= kWheelKick;
  ForceFeedback_Play(kNameEntryWheelEffect, kForceFeedbackDefaultIterations);
}

void NameEntryPage::OnRight() {
  const bool sameRow = (cursor + 1) / kWheelRowLength == cursor / kWheelRowLength;
  cursor = sameRow ? cursor + 1 : cursor - (kWheelRowLength - 1);
  wheelTurn += kWheelKick;
  ForceFeedback_Play(kNameEntryWheelEffect, kForceFeedbackDefaultIterations);
}

void NameEntryPage::OnBack() { flow->RequestMode(kModeFrontEnd); }

void NameEntryPage::OnSelect() {
  if (saveFailed) {
    flow->RequestMode(kModeLevelStart);  // on without saving
    return;
  }
  // The delete and OK places are checked first, so Select does not append the characters that the
  // table holds there.
  if (cursor == kWheelDelete) {
    RemoveLast();
  } else if (cursor == kWheelOk) {
    ConfirmName();
  } else {
    Append(NameEntryCharacters[cursor]);
  }
}

void NameEntryPage::OnOk() {
  if (!saveFailed) ConfirmName();
}

void NameEntryPage::OnRetry() {
  if (saveFailed) StoreName();
}

void NameEntryPage::ConfirmName() {
  // A second confirmation while the page is leaving must not start the countdown again.
  if (leaveTimer) return;
  for (const HiddenName& hidden : NameEntryHiddenNames) {
    // The whole text has to match, capitals included. A match sets its bit in the settings,
    // empties the text and keeps the page open, so the word itself is not stored as a name.
    if (std::strcmp(editText, hidden.text) != 0) continue;
    Settings_Get()[kSettingCheats] |= hidden.cheatBit;
    editText[0] = '\0';
    acceptedTimer = 1000;
    return;
  }
  // 1 skips the leaving animation, so the next update of at least 1 ms stores the name; the other
  // modes count 1000 ms down first.
  leaveTimer = mode == kModeNetNameEntry ? 1 : 1000;
}

void NameEntryPage::StoreName() {
  if (!editText[0]) std::snprintf(editText, sizeof editText, "%s", kDefaultPlayerName);
  // Both network modes write the same pair of name and initials: each replaces the half that was
  // edited and passes the other back as the constructor loaded it. Neither reaches the save
  // manager.
  if (mode == kModeNetNameEntry) {
    Settings_SaveNetPlayerName(editText, initials);
    flow->RequestMode(kModeFrontEnd);
    return;
  }
  if (mode == kModeNetNameEntry2) {
    Settings_SaveNetPlayerName(name, editText);
    flow->RequestMode(kModeFrontEnd);
    return;
  }
  Settings_SavePlayerName(editText, initials);
  // Cleared before the attempt, so that a retry that works can go on to the level start.
  saveFailed = 0;
  if (Status s = Catch_Try([&] {
        SaveManager* manager = flow->saveManager;
        manager->SetPlayerName(editText);
        if (!NetSessionActive) manager->CaptureState();
      })) {
    Status_Release(s);
    saveFailed = 1;
  }
  if (!saveFailed) flow->RequestMode(kModeLevelStart);
}

// A key whose name is one character types it and moves the cursor to OK, so that Select confirms
// next; other long names, such as F1, are dropped. R also fires OnRetry, which does nothing until
// a save has failed, so it can still be typed as a letter.
void NameEntryPage::TypeKeyName(const char* keyName) {
  if (!keyName || !keyName[0]) return;
  if (keyName[1] == '\0') {
    cursor = kWheelOk;
    Append(keyName[0]);
  } else if (std::strcmp(keyName, "Delete") == 0 || std::strcmp(keyName, "Backspace") == 0) {
    RemoveLast();
  } else if (std::strcmp(keyName, "Space") == 0) {
    Append(' ');
  }
}

void NameEntryPage::Update(int32_t step, int32_t elapsed) {
  if (DemoMode || NetSessionActive) StoreName();
  // Typed keys stop counting once leaving has begun. A save that fails at the end of the countdown
  // leaves leaveTimer at 1, so R then retries without adding a letter.
  if (!leaveTimer) {
    char keyName[16];
    if (Keyboard_ReadKeyName(keyName, sizeof keyName)) TypeKeyName(keyName);
  }
  // Loses an eighth per update and, as division rounds towards 0, ends at exactly 0 from either
  // side.
  wheelTurn = wheelTurn * 7 / 8;
  Screen::Update(step, elapsed);
  GameClock_Advance(static_cast<uint32_t>(step));
  // Keeps the shared loading bars moving; the mask of 31 kicks them about half as often as the 15
  // in LoadingScreen::Draw.
  LoadingScreen_StepBars(TheLoadingScreen, step, 31);
  const int32_t ms = step / 1000;
  if (leaveTimer) {
    if (leaveTimer > ms) {
      leaveTimer -= ms;
    } else {
      // Stops at 1, not 0, since 0 would bring the wheel and the typing back while the requested
      // mode is still to come. Until then StoreName runs again on each update, unless a save has
      // failed, when it waits for the player.
      leaveTimer = 1;
      if (!saveFailed) StoreName();
    }
  }
  acceptedTimer = std::max(acceptedTimer - ms, 0);
}

void NameEntryPage::Present(void* argument) {
  Game_PresentAndClear(static_cast<Display*>(argument), kBackgroundColour);
}

void NameEntryPage::DrawStars(Renderer& renderer, int32_t width, int32_t height, int32_t age) {
  // Starting from the same seed every frame gives the same thousand stars, so no positions have to
  // be kept.
  uint32_t seed = 0;
  for (int star = 0; star < 1000; ++star) {
    const uint32_t a = seed * 1299821u + 1299827u;
    seed = a * 1299821u + 1299827u;
    const int32_t sa = static_cast<int32_t>(a), ss = static_cast<int32_t>(seed);
    const int32_t x = sa % width, y = ss % height;
    // The star's own number sets its phase and 50 * age the pace, one cycle in 65536 / 50, about
    // 1311 ms. Only the positive half of the wave raises the colour number.
    const int32_t twinkle = SineTable_Lookup((ss + 50 * age) & 0xFFFF) * 5 >> 15;
    int32_t k = 37 + (ss == INT32_MIN ? 0 : std::abs(ss) % 7) + std::max(twinkle, 0);
    k = std::clamp(k, 37, 45);
    // Takes off 20 at age 0 and 5 at 1500, but never goes below 37, so all stars start at one
    // colour and spread out over the first two seconds.
    if (age < 2000) k = std::max(37, k - (2000 - age) / 100);
    uint32_t colour = 0;
    if (const void* record = Resource_Entry(ResourceTable::Colour, k)) std::memcpy(&colour, record, 2);
    PrimitiveRecordWriter quad(kPrimFlat, 4);
    quad.Colour(colour)
        .Vertex(0, static_cast<int16_t>(x), static_cast<int16_t>(y), 0x7FFFFFFF)
        .Vertex(1, static_cast<int16_t>(x + 1), static_cast<int16_t>(y), 0x7FFFFFFF)
        .Vertex(2, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), 0x7FFFFFFF)
        .Vertex(3, static_cast<int16_t>(x), static_cast<int16_t>(y + 1), 0x7FFFFFFF);
    quad.Draw(renderer);
  }
}

void NameEntryPage::DrawScene(Display* display, const RenderView* flowView) {
  if (!display) return;
  const int32_t age = std::max(time, 0);
  // Full at 8192 ms, where 4 * age reaches 32768 and is held at 32767; the 64-bit product cannot
  // overflow however long the page stays open.
  const int32_t f = static_cast<int32_t>(std::min<int64_t>(4 * int64_t{age}, 32767));
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  view.drawList = flowView ? flowView->drawList : nullptr;
  CurrentViewState.camera = view.camera;
  RenderView_Publish(view);
  // The light comes round from behind the viewer as the page ages; light
  // and ambient rise with the fade. The light is set first, so its lit
  // colours follow the ambient of the frame before.
  FloatVector direction{};
  // z runs from 6000 to -10000 over 16 seconds and crosses 0 after 6; the limit on age keeps it
  // within 16 bits.
  direction.SetNormalised(4000, 4000, static_cast<int16_t>(6000 - std::min(age, 16000)));
  const uint8_t colour[4] = {static_cast<uint8_t>(255 * f >> 15), static_cast<uint8_t>(210 * f >> 15),
                             static_cast<uint8_t>(170 * f >> 15), 0};
  View_SetLight(direction, colour);
  View_SetAmbient(5 * f >> 14, 6 * f >> 15, 5 * f >> 15);
  if (!view.drawList) return;

  DefaultValueSource source;
  Matrix turning = IdentityMatrix;
  // One turn takes 65536 / 4 = 16384 ms. The unsigned product may wrap without changing the angle,
  // as only its low 16 bits are used.
  turning.RotateY(static_cast<int32_t>((4u * static_cast<uint32_t>(age)) & 0xFFFF));
  source.item = {&source, {{0, 0, 15000}, turning}, kNameEntrySceneNear};
  Model_DrawGraphic(view, source.item);

  Matrix halfTurn = IdentityMatrix;
  halfTurn.RotateY(32768);
  source.item = {&source, {{3 * std::min(age, 12000), 2 * std::min(age, 12000), 50000}, halfTurn}, kNameEntrySceneFar};
  Model_DrawGraphic(view, source.item);

  // Slides in from -50000 and stops at -28000 after 1100 ms, where (1100 - 2500) * 20 reaches the
  // limit.
  const int32_t sideX = static_cast<int32_t>(std::min<int64_t>((int64_t{age} - 2500) * 20, -28000));
  source.item = {&source, {{sideX, -6000, 30000}, IdentityMatrix}, kNameEntrySceneSide};
  Model_DrawGraphic(view, source.item);
}

void NameEntryPage::Draw(void* argument) {
  auto* display = static_cast<Display*>(argument);
  Game_BeginDraw(display);
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer) return;
  renderer->SetZMode(0, 0);
  display->CheckRestore();
  DrawScene(display, flow->view);
  const int32_t w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  const int32_t age = std::max(time, 0);
  const int32_t fade = static_cast<int32_t>(std::min<int64_t>(4 * int64_t{age}, 32767));
  if (w > 0 && h > 0) DrawStars(*renderer, w, h, age);
  // The scene's models over the stars.
  renderer->Flush();

  if (acceptedTimer > 0)
    DrawLine(*renderer, PageText(kAcceptedText), w / 20, 3 * h / 20, ShadeLight(3), false, w, 1000 - acceptedTimer);

  if (leaveTimer != 1 && !(leaveTimer && leaveTimer < 500)) {
    int64_t rx = 7 * w / 20;
    int64_t ry = LayoutWidth > 0 ? rx * LayoutHeight / LayoutWidth : rx * 3 / 4;
    int64_t scaleNumerator = 1, scaleDenominator = 1;
    if (age < 2000) {
      scaleNumerator = age;
      scaleDenominator = 2000;
    }
    // Leaving replaces the opening scale, which grows with age and is a quarter at 500 ms. The
    // rings now shrink from full size at 1000 to nothing at 500, so 750 gives half.
    if (leaveTimer) {
      scaleNumerator = (leaveTimer - 500) * 2;
      scaleDenominator = 1000;
    }
    rx = rx * scaleNumerator / scaleDenominator;
    ry = ry * scaleNumerator / scaleDenominator;
    for (int32_t i = 0; i < kWheelPositions; ++i) {
      char text[4];
      const char* label = text;
      if (i == kWheelDelete)
        label = PageText(kDeleteText);
      else if (i == kWheelOk)
        label = PageText(kOkText);
      else
        std::snprintf(text, sizeof text, "%c", NameEntryCharacters[i]);
      const int32_t row = i / kWheelRowLength;
      const int64_t ringX = row == 0 ? rx : row == 1 ? rx * 17 / 20 : rx * 14 / 20;
      const int64_t ringY = row == 0 ? ry : row == 1 ? ry * 17 / 20 : ry * 14 / 20;
      // Adding the row length makes a negative remainder positive: with the cursor at 2 and 26
      // places a row, place 0 gets -2 + 26 = 24. The cursor's own column is 0 in all three rings,
      // which puts it at the top once wheelTurn has run out.
      const int32_t column = ((i - cursor) % kWheelRowLength + kWheelRowLength) % kWheelRowLength;
      const int32_t angle = column * 65536 / kWheelRowLength + wheelTurn;
      const int32_t x = static_cast<int32_t>(w / 2 + 3 * ringX * SineTable_Lookup(angle & 0xFFFF) / 4 / 32768);
      const int32_t y =
          static_cast<int32_t>(h / 2 - 3 * ringY * SineTable_Lookup((angle + 16384) & 0xFFFF) / 4 / 32768);
      const bool selected = i == cursor;
      if (selected && age >= 2000) {
        if (const auto* marker = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Graphic, kMarkerGraphic))) {
          const void* font = Resource_Entry(ResourceTable::Font, 0);
          const int32_t half = font ? Font_GetTextWidth("EN", Font{static_cast<const uint8_t*>(font)}) / 2 + 2 : 12;
          const TextLight l = ShadeLight(3);
          PrimitiveRecordWriter quad(kPrimTexLit, 4);
          quad.Graphic(marker)
              .Light(0, l.red, l.green, l.blue)
              .Vertex(0, static_cast<int16_t>(x - half), static_cast<int16_t>(y - 2 * half), 16384)
              .Vertex(1, static_cast<int16_t>(x + half), static_cast<int16_t>(y - 2 * half), 16384)
              .Vertex(2, static_cast<int16_t>(x + half), static_cast<int16_t>(y + half / 2), 16384)
              .Vertex(3, static_cast<int16_t>(x - half), static_cast<int16_t>(y + half / 2), 16384);
          quad.Draw(*renderer);
        }
      }
      const TextLight colour = selected ? ShadeLight(3) : ShadeLight(age < 1000 ? 7 : 2);
      DrawLine(*renderer, label, x, y, colour, true);
    }
  }

  if (saveFailed) {
    DrawLine(*renderer, PageText(kFailedText), w / 2, 13 * h / 20, ShadeLight((age / 250) & 1 ? 3 : 2), true);
    DrawLine(*renderer, PageText(kFailedHelpText), w / 2, 7 * h / 10, ShadeLight(2), true);
  }

  const TextLight prompt = ShadeLight(3, fade);
  char line[96];
  if (!leaveTimer) {
    if ((age / 300) % 2 == 0) {
      std::snprintf(line, sizeof line, "%s: %s", PageText(kPromptText), editText);
    } else if (cursor == kWheelDelete) {
      // Previews the deletion by leaving out the last character. Taking the length as at least 1
      // keeps the unsigned subtraction from wrapping on an empty name.
      std::snprintf(line, sizeof line, "%s: %.*s", PageText(kPromptText),
                    static_cast<int>(std::max<size_t>(std::strlen(editText), 1) - 1), editText);
    } else {
      std::snprintf(line, sizeof line, "%s: %s%c", PageText(kPromptText), editText, NameEntryCharacters[cursor]);
    }
    DrawLine(*renderer, line, w / 20, h / 10, prompt, false);
  } else {
    std::snprintf(line, sizeof line, "%s: ", PageText(kPromptText));
    // The prompt loses its characters from the end during the first half of leaving: with 14
    // characters and 750 left, 14 * 250 * 2 / 1000 = 7 stay. Below 500 the product turns negative
    // and is held at 0.
    const int32_t keep = std::clamp(static_cast<int32_t>(std::strlen(line)) * (leaveTimer - 500) * 2 / 1000, 0,
                                    static_cast<int32_t>(std::strlen(line)));
    line[keep] = '\0';
    const int32_t end = DrawLine(*renderer, line, w / 20, h / 10, prompt, false);
    // The name moves from the prompt towards the middle as the page leaves.
    const int32_t t = std::clamp(1000 - leaveTimer, 0, 1000);
    // end is the pen position after the shortened prompt, so at t = 0 the name joins on to it and
    // at t = 1000 it starts at the middle of the display.
    DrawLine(*renderer, editText, end + (w / 2 - end) * t / 1000, h / 10 + (h / 2 - h / 10) * t / 1000, ShadeLight(3),
             false);
    if (leaveTimer < 900)
      DrawLine(*renderer, PageText(kLeavingText), w / 2, h / 2, ShadeLight(3), true, 0, 900 - leaveTimer);
  }
  display->Unlock();
}
