/*
 * Builds, draws and runs the panel of an item station for the player who is using it. The page is
 * chosen once, in the ItemStationMenuRecords constructor, from the station's mode and contents; a
 * change of mode builds a whole new menu that takes the old one's place. The item routines
 * therefore must not touch their menu after a call that can change the mode. Station and player
 * are looked up afresh through the station's handle whenever they are needed, so either may be
 * null. Closing the panel releases the station's user, while a replaced menu leaves the user
 * alone.
 */
#include "game/player/ItemStationMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/creatures/WorkerCreature.h"
#include "game/machines/ItemStation.h"
#include "game/objects/ItemNames.h"
#include "game/objects/ItemSet.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"

namespace {

// Texts of the menu.
constexpr uint32_t kTitleText = 758, kTitleKind1Text = 759, kProductListText = 760, kAllocationText = 761,
                   kCloseText = 762, kBuildingText = 765, kNotFullText = 768, kFinishingText = 769, kCoolDownText = 770,
                   kShortText = 771, kRefusedText = 772, kTakeText = 773, kExitText = 774, kStationText = 776,
                   kPointsText = 777, kProductsText = 778, kBuildSecondsText = 779, kCannotOfferText = 781,
                   kResourceShortText = 782, kReadyText = 783, kDeliverText = 784, kRefusedWorkerText = 785,
                   kProductLineText = 260;
// Hints shown once.
constexpr int32_t kShortHint = 7, kAllocationPageHint = 39, kAllocationStepHint = 40, kContentsHint = 67;
// Sounds: moving, stepping and choosing in the menu; a refused and a paid
// purchase; the build starting.
constexpr int32_t kMoveSound = 2, kStepSound = 3, kRefusedSound = 4, kPaidSound = 5, kBuildSound = 23;
// Shades: the three resources' prices and bars, a product that cannot be
// bought, the bars' backs, the contents line, the gauges.
constexpr int32_t kResourceShade[3] = {39, 41, 40}, kBarShade[3] = {34, 35, 36}, kGreyShade = 5, kStockBackShade = 8,
                  kPriceBackShade = 7, kContentsShade = 40, kBuildGaugeShade = 33, kAllocationFillShade = 0,
                  kAllocationBackShade = 1;
// The gauges' bar: a lightable texel, so that the fill and back shades show.
constexpr int16_t kGaugeGraphic = 561;
// The allocation lines' labels and the items that unlock them (item 0 is
// always held).
constexpr uint32_t kAllocationLabels[7] = {332, 333, 334, 335, 336, 324, 775};
// Matched by index with kAllocationLabels and with the player's options, so the three must keep
// the same order.
constexpr uint32_t kAllocationItems[7] = {50, 155, 152, 161, 160, 37, 0};
constexpr int32_t kAllocationLines = 7;
// An allocation counter rises no higher.
constexpr int8_t kAllocationMaximum = 100;

// The flag sets of the records below: an ordinary line, a line marked as a label, and the extra
// flag for a line shown as not available.
constexpr uint32_t kListItem = kItemInLevel;
constexpr uint32_t kLabelItem = kItemInLevel | kItemLabel;
constexpr uint32_t kGreyed = kItemHighlight;

// The cast is unchecked. It holds because the routines that use it are placed only in records of
// an ItemStationMenu.
ItemStationMenu* MenuOf(Menu* menu) { return static_cast<ItemStationMenu*>(menu); }

// Half a second on, half a second off: the odd half-seconds of the clock.
bool BlinkOn() { return ((GameClock.ticks / 25) & 1) != 0; }

// Packs the light into one word with red in the lowest byte, then green, then blue.
uint32_t ShadeColour(int32_t shade) {
  const TextLight light = LevelShadeLight(shade);
  return light.red | static_cast<uint32_t>(light.green) << 8 | static_cast<uint32_t>(light.blue) << 16;
}

const char* ItemName(uint32_t item) { return LevelText(Item_NameText(item)); }

// The entry's price in resource r (0..2).
int32_t Price(const ItemStationEntry& entry, int r) {
  return r == 0 ? entry.price1 : r == 1 ? entry.price2 : entry.price3;
}

// False without a player or an entry. It compares the three resources only; the price in points is
// left to TrySpend in Buy.
bool CanPay(const PlayerController* player, const ItemStationEntry* entry) {
  return player && entry && player->counters[0] >= entry->price1 && player->counters[1] >= entry->price2 &&
         player->counters[2] >= entry->price3;
}

bool Buyable(const PlayerController* player, const ItemStationEntry* entry) {
  // CanPay comes first because it also rejects a null entry, which the next call dereferences. The
  // cast is there because ItemStation_CanOffer takes a player that is not const.
  return CanPay(player, entry) && ItemStation_CanOffer(*entry, const_cast<PlayerController*>(player));
}

void PlayAt(int32_t sound, const ShortVector& at, uint32_t pitch = 0x10000) {
  // The sound's status comes back with a reference for the caller; it is given up at once, as the
  // sound is not followed further.
  Status_Release(World_PlaySound(sound, at, 0x10000, pitch));
}

// The station's user's place, or the station's when the user is gone.
ShortVector UserPosition(const ItemStation* station) {
  if (DynamicObject* user = GameObject_FromHandle(station->user)) return user->position;
  return station->position;
}

// A gauge of the bar graphic: from (x, y) the filled part of length in the fill
// shade, the rest of the full length in the back shade; thickness across.
void DrawGauge(Renderer* renderer, int32_t x, int32_t y, int32_t length, int32_t thickness, int32_t filled,
               int32_t fillShade, int32_t backShade, bool upright) {
  const uint8_t* graphic = Game_GetGraphic(kGaugeGraphic);
  if (!renderer || !graphic || length <= 0 || thickness <= 0) return;
  // Keeps the fill within the bar, so callers may pass values outside it. An upright bar grows
  // upwards from y: at y 100 with length 40 and 10 filled, the fill covers 90 to 100 and the back
  // 60 to 90.
  filled = std::clamp(filled, 0, length);
  ScreenQuad quad{};
  const auto part = [&](int32_t from, int32_t to, int32_t shade) {
    // An empty or a full gauge has one part of no length, which is skipped.
    if (to <= from) return;
    if (upright)
      ScreenQuad_Set(&quad, x, y - to, x + thickness, y - from, LevelShadeLight(shade));
    else
      ScreenQuad_Set(&quad, x + from, y, x + to, y + thickness, LevelShadeLight(shade));
    Renderer_CallQuadStretchedLit(*renderer, quad, graphic, false);
  };
  part(0, filled, fillShade);
  part(filled, length, backShade);
}

// Draws the text at the box's pen in the shade; the pen moves on.
void DrawPiece(Renderer* renderer, TextBox* box, const char* text, int32_t shade) {
  // Works on a copy so that the colour and the drawing do not disturb the caller's box; only the
  // width used is carried back, which sets the next piece directly after this one.
  TextBox piece = *box;
  piece.colour = ShadeColour(shade);
  const int16_t y = box->y;
  TextBox_Draw(renderer, &piece, text, nullptr);
  box->x = static_cast<int16_t>(box->x + piece.widthUsed);
  box->y = y;
}

// ---------------------------------------------------------------------------
// Item routines

void GoToMode(Menu* menu, uintptr_t, int32_t action, uint32_t mode, uintptr_t) {
  if (action != kMenuActionSelect) return;
  ItemStation* station = MenuOf(menu)->GetStation();
  if (!station) return;
  if (mode == kStationAllocation)
    if (PlayerController* local = Player_GetLocal()) local->ShowHintOnce(kAllocationPageHint, false);
  // Rebuilds the menu, deleting this one: nothing of it is read after.
  station->SetMode(static_cast<int32_t>(mode), false);
}

// Modes 1 and 2 go back to the main page; any other closes the panel.
void CloseAsClose(ItemStation* station, PlayerController* player, uintptr_t extra) {
  // Closing a sub-page is a step back, not an exit. If the station or its user is gone, extra
  // still gives the panels to close.
  if (station && (station->mode == kStationProducts || station->mode == kStationAllocation)) {
    station->SetMode(kStationMain, false);
  } else if (player) {
    player->panels.CloseMenu();
  } else if (auto* panels = reinterpret_cast<PlayerPanels*>(extra)) {
    panels->CloseMenu();
  }
}

void Close(Menu* menu, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  // Station and player are fetched as arguments before the call, so nothing is read from the menu
  // once a mode change has deleted it.
  if (action == kMenuActionSelect) CloseAsClose(MenuOf(menu)->GetStation(), MenuOf(menu)->GetPlayer(), extra);
}

void DeliverWorkers(Menu* menu, uintptr_t, int32_t action, uint32_t, uintptr_t) {
  if (action != kMenuActionSelect) return;
  ItemStation* station = MenuOf(menu)->GetStation();
  PlayerController* player = MenuOf(menu)->GetPlayer();
  // No room means nothing can be delivered, and the player's objects are not looked at.
  if (!station || station->RoomFor(nullptr) == 0) return;
  DynamicObject* user = GameObject_FromHandle(station->user);
  PlayerVehicle* vehicle = user ? user->AsPlayerVehicle() : nullptr;
  if (!vehicle) return;
  HeldObjectSet& held = vehicle->heldObjects;
  // Each worker taken rebuilds the menu, deleting this one: only the
  // station, the player and the vehicle are read from here on.
  for (int32_t i = held.Compact() - 1; i >= 0; --i) {
    DynamicObject* member = held.GetMember(i);
    if (!member || !member->AsWorkerCreature()) continue;
    // The first refusal ends the whole delivery, with one message instead of one for each worker.
    if (!station->Absorb(member)) {
      if (player) player->ShowText(LevelText(kRefusedWorkerText), false);
      return;
    }
    // Stops once the station is full; the workers left over stay with the vehicle.
    if (station->RoomFor(nullptr) == 0) return;
  }
}

void TakeContents(Menu* menu, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  if (action != kMenuActionSelect) return;
  ItemStation* station = MenuOf(menu)->GetStation();
  PlayerController* player = MenuOf(menu)->GetPlayer();
  // Both pointers were fetched beforehand, since letting the contents go may rebuild the menu. The
  // closing below uses only them and extra.
  if (station && player) station->Release(station->count, player->GetCurrentObject());
  CloseAsClose(station, player, extra);
}

// index counts the station's entries, not the lines on the page. The checks run from free to
// costly: the station must be full, the entry must be on offer to this player, and TrySpend comes
// last because it takes the payment. A refusal before it costs nothing.
void Buy(Menu* menu, uintptr_t, int32_t action, uint32_t index, uintptr_t) {
  if (action != kMenuActionSelect) return;
  ItemStation* station = MenuOf(menu)->GetStation();
  PlayerController* player = MenuOf(menu)->GetPlayer();
  if (!station || !player) return;
  const ItemStationEntry* entry = station->GetEntry(static_cast<int32_t>(index));
  if (!entry) return;
  // Taken now, because the sounds after the mode change need a place and can no longer ask the
  // menu.
  const ShortVector at = UserPosition(station);
  if (station->RoomFor(nullptr) > 0) {
    PlayAt(kRefusedSound, at);
    player->ShowText(LevelText(kNotFullText), false);
  } else if (!ItemStation_CanOffer(*entry, player)) {
    player->ShowText(LevelText(kRefusedText), false);
  } else if (player->TrySpend(entry->pricePoints, entry->price1, entry->price2, entry->price3)) {
    PlayAt(kPaidSound, at);
    // The product is set before the mode changes, as the building page takes the name it shows
    // from the station.
    station->SetProduct(*entry, false);
    // Rebuilds the menu, deleting this one: nothing of it is read after.
    station->SetMode(kStationBuilding, false);
    PlayAt(kBuildSound, at, 0x4000);
  } else {
    PlayAt(kRefusedSound, at);
    player->ShowText(LevelText(kShortText), false);
    player->ShowHintOnce(kShortHint, false);
  }
}

// Right buys one step for one point. Left lowers nothing; it shows a hint that points once placed
// stay.
void AllocationStep(Menu* menu, uintptr_t, int32_t action, uint32_t line, uintptr_t) {
  PlayerController* player = MenuOf(menu)->GetPlayer();
  if (!player || line >= kAllocationLines) return;
  if (action == kMenuActionLeft) {
    player->ShowHintOnce(kAllocationStepHint, false);
  } else if (action == kMenuActionRight) {
    int8_t& counter = player->options[line];
    // The maximum is tested before spending, so a press at 100 costs no point.
    if (counter < kAllocationMaximum && player->TrySpend(1, 0, 0, 0)) ++counter;
  }
}

// ---------------------------------------------------------------------------
// Draw routines

void DrawContentsLine(Menu* menu, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t,
                      uintptr_t) {
  // Drawn in the half-second when BlinkOn is false, so it alternates with the parts that blink on.
  if (BlinkOn()) return;
  ItemStation* station = MenuOf(menu)->GetStation();
  if (!station) return;
  if (PlayerController* player = MenuOf(menu)->GetPlayer()) player->ShowHintOnce(kContentsHint, false);
  char line[160];
  // The station reports free room, so the number held is the difference: a maximum of 5 with room
  // for 2 shows (3/5).
  const int32_t held = station->maximum - station->RoomFor(nullptr);
  std::snprintf(line, sizeof line, "%s (%d/%d)", LevelText(kNotFullText), held, station->maximum);
  box->colour = ShadeColour(kContentsShade);
  TextBox_Draw(renderer, box, line, nullptr);
}

void DrawProductLine(Menu* menu, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t,
                     uintptr_t b) {
  // The record carries the entry's address, not a copy, so the station's entries must stay in
  // place as long as the menu is shown.
  const auto* entry = reinterpret_cast<const ItemStationEntry*>(b);
  if (!entry) return;
  // Asked again at each draw, so the grey shade follows the player's stock although the record's
  // own flags were fixed when the page was built.
  const bool buyable = Buyable(MenuOf(menu)->GetPlayer(), entry);
  char name[32];
  ItemStationMenu_ShortName(name, LevelText(entry->text));
  TextBox line = *box;
  // The name gets four fifths of the width and the prices the last fifth: 800 and 200 of a width
  // of 1000.
  line.width = static_cast<int16_t>(box->width * 4 / 5);
  if (!buyable) line.colour = ShadeColour(kGreyShade);
  TextBox_Draw(renderer, &line, name, nullptr);
  TextBox prices = *box;
  prices.x = static_cast<int16_t>(box->x + box->width * 4 / 5);
  prices.width = static_cast<int16_t>(box->width / 5);
  static constexpr const char* kFormats[3] = {"%d    ", "%d  ", "%d"};
  for (int r = 0; r < 3; ++r) {
    char text[24];
    std::snprintf(text, sizeof text, kFormats[r], Price(*entry, r));
    DrawPiece(renderer, &prices, text, kResourceShade[r]);
  }
  // The prices were drawn from a copy, so the pen continues from below the name.
  box->y = line.y;
}

// The highlighted product's model in an inset view, turning one turn in
// 1024 ticks, just left of the bars (whose left end is at x) by the status
// and price lines. It stands farther off than the item viewer's, 9 times
// its scale and 500, so that it fits between the lines' ends and the bars.
// The inset's camera stands 2/5 of the model's depth above it, which shows
// the model that much of the projection's y scale below the inset's centre.
void DrawProductModel(Menu* menu, Display* display, Renderer* renderer, const ViewRecord* view,
                      const ItemStationEntry* entry, int32_t x, int32_t y) {
  if (!display || !view) return;
  const int32_t w = static_cast<int32_t>(display->GetWidth());
  // A copy is turned; the menu's own orientation stays as it is. The mask keeps the angle within
  // one turn as the clock runs on.
  Matrix turn = menu->orientation;
  turn.RotateY(static_cast<int32_t>((GameClock.ticks * 64) & 0xFFFF));
  PlayerPanels_DrawItemPicture(display, renderer, *view, entry->item, 9, x - w / 14, y - 2 * view->projectionScaleY / 5,
                               turn, 0);
}

// The header describes the highlighted line, so it changes as the player moves through the list
// without a rebuild.
void DrawProductHeader(Menu* menu, uintptr_t, Display* display, Renderer* renderer, ViewRecord* view, TextBox* box,
                       uint32_t, uintptr_t) {
  ItemStationMenu* self = MenuOf(menu);
  PlayerController* player = self->GetPlayer();
  if (!player || !display || self->selected < 0 || self->selected >= static_cast<int32_t>(self->itemCount)) return;
  const MenuItem& highlighted = self->items[self->selected];
  // Shows that drawB really is an entry: on the exit line the draw routine differs, and the header
  // stays empty.
  if (highlighted.draw != DrawProductLine || !highlighted.drawB) return;
  const auto* entry = reinterpret_cast<const ItemStationEntry*>(highlighted.drawB);
  const int32_t W = static_cast<int32_t>(display->GetWidth()), H = static_cast<int32_t>(display->GetHeight());
  const int32_t x = box->x, y = box->y;
  const bool blink = BlinkOn();
  // At 640 by 480 the bars are 30 high and 12 wide. The lower limit of 1 keeps the width from
  // reaching 0 on a very narrow display.
  const int32_t barHeight = H / 16, barWidth = std::max(W / 52, 1);
  // Eight bar widths are kept for three pairs of bars. With a width of 12 the pairs start at 0, 30
  // and 60, and the last ends at 84 of the 96.
  const int32_t right = x + box->width - 8 * barWidth;
  // 1. The model.
  DrawProductModel(menu, display, renderer, view, entry, right, y);
  // 2. What buying it would do.
  char status[160] = {};
  bool blinks = false;
  // The shortage comes first: a player who cannot pay is told so even if the entry could not be
  // offered either.
  if (CanPay(player, entry)) {
    if (!ItemStation_CanOffer(*entry, player)) {
      std::snprintf(status, sizeof status, "%s", LevelText(kCannotOfferText));
      blinks = true;
    } else if (entry->seconds != 0) {
      Overlay_FormatNumber(status, sizeof status, LevelText(kBuildSecondsText), entry->seconds);
    } else {
      std::snprintf(status, sizeof status, "%s", LevelText(kReadyText));
    }
  } else {
    std::snprintf(status, sizeof status, "%s", LevelText(kResourceShortText));
    blinks = true;
  }
  // Warnings blink, while the build time and the ready text stay steady.
  if (!blinks || blink) {
    TextBox line = *box;
    line.y = static_cast<int16_t>(y);
    TextBox_Draw(renderer, &line, status, nullptr);
  }
  // 3. The prices against the stock; a short pair blinks.
  static constexpr const char* kFormats[3] = {"%d/%d       ", "%d/%d    ", "%d/%d"};
  TextBox prices = *box;
  // The prices start a thirtieth of the display's height below the status line, and the name, at
  // the end, another thirtieth lower.
  prices.y = static_cast<int16_t>(y + H / 30);
  for (int r = 0; r < 3; ++r) {
    char text[40];
    const int32_t price = Price(*entry, r), stock = player->counters[r];
    std::snprintf(text, sizeof text, kFormats[r], price, stock);
    if (stock >= price || blink) {
      DrawPiece(renderer, &prices, text, kResourceShade[r]);
    } else {
      // The hidden pair keeps its place.
      prices.x = static_cast<int16_t>(prices.x + LevelTextWidth(text));
    }
  }
  // 4. The bars: the stock and the price of each resource, by value / 20.
  for (int r = 0; r < 3; ++r) {
    const int32_t price = Price(*entry, r), stock = player->counters[r];
    // Each pair takes two bar widths, stock on the left and price on the right, with half a width
    // between pairs.
    const int32_t bx = right + r * 2 * barWidth + r * barWidth / 2;
    // An upright gauge grows upwards from here, so the bar is centred on y.
    const int32_t by = y + barHeight / 2;
    // Values above 20 fill the bar: with a height of 30 a stock of 10 gives 15, and 20 or 50 both
    // give 30. One pixel less in thickness leaves a gap to the neighbouring bar.
    DrawGauge(renderer, bx, by, barHeight, barWidth - 1, std::clamp(stock, 0, 20) * barHeight / 20, kBarShade[r],
              kStockBackShade, true);
    // A price the stock does not cover blinks here in step with its numbers above.
    if (stock >= price || blink)
      DrawGauge(renderer, bx + barWidth, by, barHeight, barWidth - 1, std::min(price, 20) * barHeight / 20,
                kBarShade[r], kPriceBackShade, true);
  }
  // 5. The name.
  TextBox name = *box;
  name.y = static_cast<int16_t>(y + 2 * H / 30);
  name.colour = ShadeColour(kGreyShade);
  TextBox_Draw(renderer, &name, LevelText(entry->text), nullptr);
  box->y = name.y;
}

// The gauge of an allocation line in a box of the line's width.
void DrawLineGauge(Display* display, Renderer* renderer, const TextBox* box, int32_t value) {
  if (!display) return;
  const int32_t H = static_cast<int32_t>(display->GetHeight());
  // On a width of 800 the gauge starts 500 in and is 160 long, so a value of 50 fills 80.
  const int32_t length = box->width / 5;
  DrawGauge(renderer, box->x + box->width * 10 / 16, box->y, length, std::max(H / 48, 1),
            std::clamp(value, 0, 100) * length / 100, kAllocationFillShade, kAllocationBackShade, false);
}

void DrawAllocationHeader(Menu* menu, uintptr_t, Display* display, Renderer* renderer, ViewRecord*, TextBox* box,
                          uint32_t, uintptr_t) {
  PlayerController* player = MenuOf(menu)->GetPlayer();
  if (!player) return;
  char text[160];
  Overlay_FormatNumber(text, sizeof text, LevelText(kPointsText), player->counter1);
  // Saved before the text is drawn, because drawing moves the box's pen and the gauge belongs on
  // the same line.
  const TextBox at = *box;
  TextBox_Draw(renderer, box, text, nullptr);
  // The text shows the full number of points; only the gauge stops at 100.
  DrawLineGauge(display, renderer, &at, std::min(player->counter1, 100));
}

void DrawAllocationLine(Menu* menu, uintptr_t, Display* display, Renderer* renderer, ViewRecord*, TextBox* box,
                        uint32_t line, uintptr_t) {
  PlayerController* player = MenuOf(menu)->GetPlayer();
  // line indexes both the options and the labels, so it is checked before either is read.
  if (!player || line >= kAllocationLines) return;
  const int32_t value = player->options[line];
  char percent[16];
  std::snprintf(percent, sizeof percent, "%d%%", value);
  const TextBox at = *box;
  TextBox_Draw(renderer, box, LevelText(static_cast<int32_t>(kAllocationLabels[line])), percent);
  DrawLineGauge(display, renderer, &at, value);
}

void DrawBuildingHeader(Menu* menu, uintptr_t, Display* display, Renderer* renderer, ViewRecord*, TextBox* box,
                        uint32_t, uintptr_t) {
  ItemStation* station = MenuOf(menu)->GetStation();
  if (!station) return;
  char text[160];
  Overlay_FormatOne(text, sizeof text, LevelText(kBuildingText), ItemName(station->productItem));
  const TextBox at = *box;
  TextBox_Draw(renderer, box, text, nullptr);
  // A build without a duration counts as complete, which also avoids dividing by zero. The product
  // is taken in 64 bits, as 60000000 * 100 would not fit in 32, and the result is capped at 100
  // when the elapsed time runs past the end.
  const int32_t percent = station->buildDuration == 0
                              ? 100
                              : static_cast<int32_t>(std::min<uint64_t>(
                                    uint64_t{station->buildElapsed} * 100 / station->buildDuration, 100));
  if (!display) return;
  const int32_t H = static_cast<int32_t>(display->GetHeight());
  const int32_t length = at.width * 4 / 5;
  // Across it starts from the saved box, down it starts from the pen as the text left it, so a
  // text of several lines pushes the gauge lower.
  DrawGauge(renderer, at.x, box->y + H / 32, length, std::max(H / 48, 1), percent * length / 100, kBuildGaugeShade,
            kAllocationBackShade, false);
}

void DrawFinishingHeader(Menu* menu, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t,
                         uintptr_t) {
  ItemStation* station = MenuOf(menu)->GetStation();
  if (!station) return;
  char text[160];
  Overlay_FormatOne(text, sizeof text, LevelText(kFinishingText), ItemName(station->productItem));
  TextBox_Draw(renderer, box, text, nullptr);
}

// Fills in one menu record; the last three fields start at 0. A record without an action is for
// showing only.
MenuItem Record(uint32_t flags, MenuDrawRoutine draw, uint32_t drawA, uintptr_t drawB = 0,
                MenuActionRoutine action = nullptr, uint32_t actionA = 0) {
  return MenuItem{flags, draw, drawA, drawB, action, actionA, 0, 0, 0};
}

MenuItem TextEntry(uint32_t text, MenuActionRoutine action, uint32_t actionA = 0) {
  return Record(kListItem, MenuItem_DrawText, text, 0, action, actionA);
}

// The player is found through the object using the station, so there is none once the station has
// no user.
PlayerController* PlayerOf(const ItemStation* station) {
  return station ? Player_FindByObject(station->user) : nullptr;
}

}  // namespace

// A name of 20 characters is kept whole; one of 21 is cut to 17 and three dots, which is 20 again.
// The result always fits the 32 bytes with its ending, and a null name gives an empty text.
void ItemStationMenu_ShortName(char out[32], const char* name) {
  if (!name) name = "";
  const size_t length = std::strlen(name);
  if (length > 20)
    std::snprintf(out, 32, "%.17s...", name);
  else
    std::snprintf(out, 32, "%s", name);
}

// Decides which lines the page has. Without a station or a user it leaves an empty description, so
// the menu has no records and nothing to choose.
ItemStationMenuRecords::ItemStationMenuRecords(ItemStation* station) {
  PlayerController* player = PlayerOf(station);
  if (!station || !player) {
    desc = MenuDesc{nullptr, 0, layout, 0, 0};
    return;
  }
  std::vector<MenuItem> list;
  MenuItem header;
  int32_t exits = 0;
  switch (station->mode) {
    case kStationMain: {
      // Three cases follow. With a maximum of 5, a count of 3 offers delivering and taking, 0
      // offers delivering only, and 5 opens the products and the allocation. A station with a
      // maximum of 0 falls into the last case as well, without the line for taking.
      const int32_t max = station->maximum, count = station->count;
      if (count > 0 && count < max) {
        header = Record(kLabelItem, DrawContentsLine, 0);
        list = {TextEntry(kDeliverText, DeliverWorkers), TextEntry(kTakeText, TakeContents),
                TextEntry(kCloseText, Close)};
      } else if (count == 0 && max > 0) {
        header = Record(kLabelItem, DrawContentsLine, 0);
        list = {TextEntry(kDeliverText, DeliverWorkers), TextEntry(kCloseText, Close)};
      } else {
        header = Record(kLabelItem, MenuItem_DrawText, kStationText);
        list = {TextEntry(kProductListText, GoToMode, 1), TextEntry(kAllocationText, GoToMode, 2)};
        if (max > 0) list.push_back(TextEntry(kTakeText, TakeContents));
        list.push_back(TextEntry(kCloseText, Close));
      }
      break;
    }
    case kStationProducts: {
      header = Record(kLabelItem, DrawProductHeader, kProductsText);
      const int32_t offers = station->CountOffers();
      // i runs over the station's entries and the list size over the lines made; skipped entries
      // move only i. The end mark stops the search if fewer lines turn up than CountOffers
      // announced.
      for (int32_t i = 0; static_cast<int32_t>(list.size()) < offers; ++i) {
        const ItemStationEntry* entry = station->GetEntry(i);
        if (!entry || entry->text == kStationEntryEnd) break;
        const uint32_t item = entry->item & 0xFFFF;
        // An entry that is not repeatable disappears once the player has its item.
        if (!station->offered.Contains(item) || (!entry->repeatable && player->HasItem(item))) continue;
        // A greyed line still carries the Buy action, which checks everything again and can tell
        // the player why it refuses.
        const uint32_t flags = kListItem | (Buyable(player, entry) ? 0 : kGreyed);
        list.push_back(Record(flags, DrawProductLine, kProductLineText, reinterpret_cast<uintptr_t>(entry), Buy,
                              static_cast<uint32_t>(i)));
      }
      exits = 1;
      break;
    }
    case kStationAllocation:
      header = Record(kLabelItem, DrawAllocationHeader, kAllocationText);
      for (uint32_t k = 0; k < kAllocationLines; ++k) {
        // A line whose item the player does not hold is drawn with its value but is marked both
        // greyed and as a label.
        const bool locked = !player->HasItem(kAllocationItems[k]);
        list.push_back(
            Record(kListItem | (locked ? kGreyed | kItemLabel : 0), DrawAllocationLine, k, 0, AllocationStep, k));
      }
      exits = 1;
      break;
    // This page and the ones below have no list and no exit line; they consist of the title and
    // the header.
    case kStationBuilding:
      header = Record(kLabelItem, DrawBuildingHeader, 0);
      break;
    case kStationFinishing:
    case kStationDelivery:
      header = Record(kLabelItem, DrawFinishingHeader, 0);
      break;
    default:
      header = Record(kLabelItem, MenuItem_DrawText, kCoolDownText);
      break;
  }
  // Title, header, list, exit: the groups below take the records in this order, so a record added
  // here needs its group's count changed too.
  records.push_back(Record(kLabelItem, MenuItem_DrawText, station->kind == 1 ? kTitleKind1Text : kTitleText));
  records.push_back(header);
  records.insert(records.end(), list.begin(), list.end());
  if (exits) records.push_back(TextEntry(kExitText, Close));
  const auto n = static_cast<uint8_t>(list.size());
  layout[0] = MenuGroup{kGroupPresent, 1, 1, 80, 100, 1024, 120, 61, 0};
  layout[1] = MenuGroup{kGroupPresent, 1, 1, 50, 200, 1024, 180, 61, 0};
  // The second count is limited to 8, so a list of 12 gives 12 and 8.
  layout[2] = MenuGroup{kGroupAppear, n, std::min<uint8_t>(n, 8), 50, 380, 1024, 500, 61, 0};
  layout[3] =
      MenuGroup{kGroupPresent, static_cast<uint8_t>(exits), static_cast<uint8_t>(exits), 180, 900, 1024, 180, 61, 0};
  layout[4] = MenuGroup{};
  // Taken only now, since adding records can move the vector's storage. Record 2 is the first one
  // after title and header; on a page without list and exit the last value becomes 1, the header.
  desc = MenuDesc{records.data(), static_cast<uint32_t>(records.size()), layout,
                  static_cast<uint32_t>(std::min<int32_t>(n + exits + 1, 2)), 0};
}

// The records base must be built before Menu, which receives the address of its finished desc.
// Only the station's handle is kept, so the menu does not depend on the station staying alive.
ItemStationMenu::ItemStationMenu(ItemStation* station_) : ItemStationMenuRecords(station_), Menu(&desc) {
  if (station_) station = station_->handle;
}

// A replaced menu returns at once: the station already points to its successor and its user is
// still at the panel. Otherwise the station forgets this menu, unless it holds another by now, and
// lets the user go.
ItemStationMenu::~ItemStationMenu() {
  if (replaced) return;
  ItemStation* s = GetStation();
  if (!s) return;
  if (s->menu == this) s->menu = nullptr;
  s->ReleaseUser();
}

// Null once the station is gone, and also if the handle leads to an object that is not a station.
ItemStation* ItemStationMenu::GetStation() const {
  DynamicObject* object = GameObject_FromHandle(station);
  return object ? object->AsItemStation() : nullptr;
}

PlayerController* ItemStationMenu::GetPlayer() const { return PlayerOf(GetStation()); }

void ItemStationMenu::HandleInput(int32_t action, uintptr_t extra) {
  // The sound comes before the action because afterwards the menu may no longer exist. Choosing
  // has no sound here; Buy plays its own.
  if (ItemStation* s = GetStation()) {
    const int32_t sound = action == kMenuActionUp || action == kMenuActionDown ? kMoveSound
                          : action == kMenuActionLeft                          ? kStepSound
                          : action == kMenuActionRight                         ? kPaidSound
                                                                               : 0;
    if (sound) PlayAt(sound, s->position);
  }
  // An item's action may rebuild the menu, deleting this one: last.
  Menu::HandleInput(action, extra);
}

void ItemStationMenu::Draw(Display* display, Renderer* renderer, ViewRecord* view, uintptr_t extra) {
  // Checked each frame, because the station can disappear while its panel is open.
  if (GetStation()) {
    Menu::Draw(display, renderer, view, extra);
    return;
  }
  // The station is gone: close the panel, releasing nobody.
  if (auto* panels = reinterpret_cast<PlayerPanels*>(extra))
    if (panels->menuPanel == owner) panels->CloseMenu();
}

void ItemStationMenu::OnModeChanged(bool force, int32_t oldMode, int32_t newMode) {
  // Modes 4 and 5 count as one page, so going from one to the other keeps the menu unless a
  // rebuild is forced.
  const bool finishing = (oldMode == 4 || oldMode == 5) && (newMode == 4 || newMode == 5);
  if (!force && (newMode == oldMode || finishing)) return;
  ItemStation* s = GetStation();
  // Only the menu on top of a stack is replaced there; one under another
  // menu is shown again as it was built.
  if (!s || !owner || owner->Top() != this) return;
  auto* rebuilt = new (std::nothrow) ItemStationMenu(s);
  // If no memory is left the old page stays up and still belongs to the station.
  if (!rebuilt) return;
  // Both must be set before ReplaceTop, which deletes this menu: the destructor reads replaced,
  // and without it would release the user in the middle of the visit.
  s->menu = rebuilt;
  replaced = 1;
  owner->ReplaceTop(rebuilt);
}

// The player must already be the station's user, as the page is built from that link. Returns null
// if the menu did not end up on top of the player's panel.
ItemStationMenu* ItemStationMenu_Create(PlayerController* player, ItemStation* station) {
  if (!player || PlayerOf(station) != player) return nullptr;
  auto* menu = new (std::nothrow) ItemStationMenu(station);
  if (!menu) return nullptr;
  // The side panel, as the options menu. A panel that cannot be made
  // deletes the menu.
  player->panels.OpenMenu(0, menu);
  // The pointer is only compared, never followed, since a failed opening has already deleted the
  // menu.
  MenuPanel* panel = player->panels.menuPanel;
  return panel && panel->Top() == menu ? menu : nullptr;
}

void ItemStationMenu_Register() {
  // Gives the station three functions: to create a menu, to report a mode change to it and to
  // close the panel. The station reaches the menu through these, so they must be in place before
  // the first one is opened. The casts rely on the players passed in being PlayerController
  // objects.
  ItemStation_MenuHooks = {
      +[](ObjectPlayer* player, ItemStation* station) {
        return ItemStationMenu_Create(static_cast<PlayerController*>(player), station);
      },
      +[](ItemStationMenu* menu, bool force, int32_t oldMode, int32_t newMode) {
        menu->OnModeChanged(force, oldMode, newMode);
      },
      +[](ObjectPlayer* player) { static_cast<PlayerController*>(player)->panels.CloseMenu(); },
  };
}
