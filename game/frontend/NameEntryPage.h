// The page of modes 9 to 11 that takes a name: the player's name for a new
// game (9), which names its save slot and starts the level, the network
// name (10) or the initials (11), which go back to the front end. A wheel of
// 78 characters turns under the direction keys, and letters can be typed.
// Six hidden names set a bit of "Cheats" instead of naming anything.
#pragma once

#include <cstdint>

#include "game/base/InputBindings.h"
#include "game/frontend/Screen.h"
#include "kit/core/Module.h"

class Display;
class PlayerController;
class Renderer;
struct RenderView;

inline constexpr int32_t kWheelPositions = 78;
inline constexpr int32_t kWheelRowLength = 26;
inline constexpr int32_t kWheelDelete = 75;
inline constexpr int32_t kWheelOk = 77;
inline constexpr int32_t kNameEntryMaxLength = 18;
inline constexpr int32_t kInitialsMaxLength = 4;
inline constexpr int32_t kWheelKick = 2520;
inline constexpr const char* kDefaultPlayerName = "Dorvish";
inline constexpr uint32_t kNameEntryWheelEffect = 25;
// The scene behind the wheel: one model turning near by, one drifting away
// to the upper right, one sliding in from the left.
inline constexpr int16_t kNameEntrySceneNear = 748, kNameEntrySceneFar = 757, kNameEntrySceneSide = 744;

// The wheel's characters, three rows of 26.
extern const char NameEntryCharacters[kWheelPositions + 1];

struct HiddenName {
  const char* text;
  uint32_t cheatBit;
};
extern const HiddenName NameEntryHiddenNames[6];

class NameEntryPage final : public Screen {
 public:
  NameEntryPage(GameFlow* flow, DisplayHook* hook);
  ~NameEntryPage() override;

  void Update(int32_t step, int32_t elapsed) override;
  void Draw(void* argument) override;
  void Present(void* argument) override;
  int32_t GetKind() const override;
  bool ServesMode(int32_t mode) const override { return mode >= 9 && mode <= 11; }
  void OnSelect() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;
  void OnBack() override;
  void OnOk();
  void OnRetry();
  void ConfirmName();
  void StoreName();
  // A key's name as the keyboard gives it: one character types it,
  // "Delete" and "Backspace" remove one, "Space" types a space.
  void TypeKeyName(const char* keyName);
  // The three models of the scene into the view's draw list, lit by a light
  // that brightens over the page's first seconds.
  void DrawScene(Display* display, const RenderView* view);

  int32_t mode;  // 9, 10 or 11
  BindingSet bindings{};
  int32_t leaveTimer = 0;  // milliseconds; 0 while not leaving
  PlayerController* localPlayer = nullptr;
  int32_t cursor = 0;
  char editText[kNameEntryMaxLength + 1] = {};
  int32_t maxLength = kNameEntryMaxLength;
  char name[32] = {};
  char initials[6] = {};
  int32_t wheelTurn = 0;  // 65536 a turn
  uint8_t saveFailed = 0;
  int32_t acceptedTimer = 0;  // milliseconds

 private:
  void Append(char c);
  void RemoveLast();
  void DrawStars(Renderer& renderer, int32_t width, int32_t height, int32_t age);
};

DECLARE_MODULE(NameEntryModule);
