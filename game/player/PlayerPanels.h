// Each local player's sliding panels while a level runs: the message box
// (story and item messages), the hint box (hints, which can pause the game)
// and the menu panel (the in-game options menu and its viewers). Messages
// are the rows of a small scrolling menu. The panels also keep the items
// already introduced to the player, whose messages are shown only once.
#pragma once

#include <cstdint>
#include <string>

#include "game/base/InsetView.h"
#include "game/base/Menu.h"
#include "game/objects/ItemSet.h"

class Display;
class PlayerController;

inline constexpr int kTextSlots = 4;
inline constexpr uint8_t kPanelMessageKind = 0, kPanelHintKind = 1;
inline constexpr int32_t kPanelMessage = 1, kPanelHint = 2, kPanelMenu = 3;

// The message box and the hint box: four text slots shown as a menu of
// three rows, and the speaker inset at the panel's edge.
class TextPanel final : public MenuStack {
 public:
  TextPanel(uint8_t kind, bool network);

  // Slides in and writes the next slot (scrolling when that slot is the
  // one behind the window); null does nothing.
  void SetText(const char* text);
  // Runs the display time down and scrolls the next line in; 0 once closed.
  int32_t Update(uint32_t dt) override;
  // The speaker inset, not in network games.
  void DrawFrame(Display* display, Renderer* renderer, ViewRecord* view, uint32_t slide, uint32_t extra) override;
  // The text menu over the slots, selection at slot 0.
  Menu* MakeMenu();
  // How long a text stays: 80 ms a character, at least 3 s (µs).
  static int32_t ShowTime(const std::string& text);

  int32_t displayTime = 0;  // µs left for the current line; 0 idle
  std::string slots[kTextSlots];
  int32_t nextSlot = 0;
  uint8_t kind;
  bool network;
  InsetView inset;
  MenuItem items[kTextSlots];
  MenuGroup groups[2];
  MenuDesc desc;
};

// The in-game menus' panel: the whole display or the side panel.
class MenuPanel final : public MenuStack {
 public:
  explicit MenuPanel(int32_t choice);
  // Non-zero: the whole display; else the side panel.
  void SetRectangle(int32_t choice);
  int32_t Update(uint32_t dt) override;
  // The side panel's frame of Graphic 678 in four quarters.
  void DrawFrame(Display* display, Renderer* renderer, ViewRecord* view, uint32_t slide, uint32_t extra) override;

  uint32_t clockMs = 0;
  uint8_t sidePanel = 0;
};

class PlayerPanels : public ItemSetOwner {
 public:
  explicit PlayerPanels(PlayerController* owner);
  ~PlayerPanels();
  PlayerPanels(const PlayerPanels&) = delete;
  PlayerPanels& operator=(const PlayerPanels&) = delete;

  void ShowText(const char* text, bool hint) override;
  void ReplayText();
  void OpenMenu(int32_t choice, Menu* menu);
  void CloseMenu();
  void PopMenu();
  void TogglePauseMenu(int32_t choice);
  // 0 when the menu panel closed in this update, else 1.
  int32_t Update(int32_t dt, int32_t hintOnly);
  void Draw(Display* display, const ViewRecord* cameraView);
  void HandleInput(int32_t action, uintptr_t extra);
  // Outside network sessions, at most once per 150 ticks (one stamp for
  // all players), Text 772 as a message: the weapon is full.
  void NotifyFull();
  // Frees the text copy and destroys the three panels (the level's end).
  void CloseAll();
  // Creates the panel of the kind if needed (for the menu panel, else sets
  // its rectangle and slides it in) and pushes the menu (for a text panel
  // null: its own text menu).
  void OpenPanel(int32_t kind, int32_t choice, Menu* menu);

  uint8_t menuOpen = 0;
  // Set at construction: new texts are ignored and the boxes slide out.
  uint8_t boxesHidden = 1;
  TextPanel* messageBox = nullptr;
  TextPanel* hintBox = nullptr;
  MenuPanel* menuPanel = nullptr;
  PlayerController* owner;
  // The items introduced to the player; adding one it lacks shows the item's
  // message in the message box (outside network sessions).
  ItemSet saidOnce;
  std::string lastText;
  uint8_t lastKind = 0;
  uint8_t replaying = 0;
};

// Set by the cheat menu: the item viewer shows every item.
extern uint8_t ShowAllItems;
// The stage of a level in the campaign's order (1 before any marker).
int32_t Level_GetStage(uint32_t level);
// Gives the stage items and supplies of the level, then completes the
// current level towards it (the cheat menu's level select).
void PlayerPanels_SelectLevel(PlayerPanels* panels, uint32_t level);

// The vehicle's own shape, the picture of the items that change its form.
inline constexpr uint16_t kItemPictureVehicle = 117;
// An item's picture (its ItemInfo's Shape) in an inset view centred at
// (centreX, centreY) over the whole display: the model 500 + scaleFactor x
// its scale ahead of a camera raised by 2/5 of that, fogged from 2000 to
// 2500 beyond it, turned by the orientation; the vehicle's shape stands
// vehicleLift higher and shows the form the item gives it (channel 1: 2 the
// truck for item 2, 4, 5 and 3 for items 165, 166 and 167, else 1).
// The inset projects with the view's scales; the model's centre shows 2/5
// of its y scale below centreY, the camera's raise. The picture is drawn
// at once (what the draw list holds is drawn before it), and the view
// state is as it was afterwards.
// Nothing without a picture, a shape or the view's draw list.
void PlayerPanels_DrawItemPicture(Display* display, Renderer* renderer, const ViewRecord& view, uint32_t item,
                                  int32_t scaleFactor, int32_t centreX, int32_t centreY, const Matrix& orientation,
                                  int16_t vehicleLift);

// The in-game viewers, for tests: a viewer over the panels at the id.
Menu* ItemViewerMenu_Create(PlayerPanels* panels, int32_t id);
Menu* HintViewerMenu_Create(PlayerPanels* panels, int32_t id);
// The viewer's current id.
int32_t ViewerMenu_Id(const Menu* menu);
