// The vehicle's own drawing: the ball game's look, the name tag over a
// session player's vehicle, the vehicle lit by the ground's shade under it,
// and the driver's own view, where only the mount points are worked out so
// that the frame's shots leave from them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Hud.h"
#include "game/base/LevelDraw.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/landscape/Map.h"
#include "game/machines/Ball.h"
#include "game/objects/SessionState.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/StatusScreen.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"

namespace {

// The ball game's vehicle graphics: the ball-look buggy or hovercraft, the
// other forms, and what the vehicle carries between draws.
constexpr uint16_t kBallLookGraphic = 269;
constexpr uint16_t kBallGameGraphic = 117;
constexpr uint16_t kBallGameRestGraphic = 156;
constexpr int32_t kBallLookDrop = -50;
constexpr uint32_t kBallGameType = 4;
constexpr int32_t kNameTagShade = 37;
constexpr int32_t kNameTagLift = 10;
constexpr int32_t kNameTagDepthBias = 256;
// A tag nearer than this in front of the camera is not projected.
constexpr int32_t kNearestTagDepth = 64;
constexpr uint32_t kInitialsPlayers = sizeof MpPlayerInitials / sizeof MpPlayerInitials[0];

int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

}  // namespace

void PlayerVehicle::Draw(RenderView& view) {
  // The attract mode shows the level without the player's vehicle.
  if (Menu_Hooks.attractMode && Menu_Hooks.attractMode()) {
    SetInDrawList(false);
    return;
  }
  const bool ballGame = NetSessionActive && static_cast<uint32_t>(Settings_Word(kSettingGameType)) == kBallGameType;
  int32_t drop = 0;
  if (ballGame) {
    if ((form == kFormBuggy || form == kFormHovercraft) && BallLookFlag) {
      graphicId = kBallLookGraphic;
      ResolveGraphic();
      drop = kBallLookDrop;
      position.y = Wrap16(position.y + drop);
    } else {
      graphicId = kBallGameGraphic;
      dirtyMask |= 0x100;
      ResolveGraphic();
    }
  } else if (statusViewOpen) {
    // The status screen shows instead; the frame's shots still leave.
    FireShots(view);
    return;
  }
  if (NetSessionActive && Settings_Word(kSettingShowNames) && movingTimer != 0) QueueNameTag(view);
  if (static_cast<int8_t>(classByte) <= 0) {
    uint8_t kept[4];
    std::memcpy(kept, CurrentShade, 4);
    uint8_t shade[4];
    std::memcpy(shade, kept, 4);
    if (NetSessionActive)
      if (const auto* own = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shade, kNameTagShade + side)))
        for (int c = 0; c < 3; ++c) shade[c] = static_cast<uint8_t>((shade[c] + own[c]) / 2);
    // The ground's shade under the vehicle darkens it; 8 and above leave it.
    if (const uint8_t* map = Landscape_CurrentMap()) {
      const uint32_t n = std::min<uint32_t>(LandscapeMap_Cell(map, position.x, position.z) >> 12, 8);
      for (int c = 0; c < 3; ++c) shade[c] = static_cast<uint8_t>(shade[c] * n >> 3);
    }
    Game_SetCurrentShade(shade);
    Profile_Begin(13, 1);
    DynamicObject::Draw(view);
    Profile_End(13, 1);
    Game_SetCurrentShade(kept);
    // The drawn model has placed the mounts.
    if (flags & kFlagShotsPending) {
      WriteFlags(flags & ~kFlagShotsPending);
      if (weapons && weapons->Pending()) weapons->ProcessShots(this);
    }
  } else {
    FireShots(view);
  }
  dustStrength = 0;
  if (ballGame) {
    graphicId = kBallGameRestGraphic;
    ResolveGraphic();
    SetFlags(kFlagCollidable);
    position.y = Wrap16(position.y - drop);
  }
}

void PlayerVehicle::FireShots(RenderView& view) {
  if (!(flags & kFlagShotsPending)) return;
  // The model runs for its mount points only: nothing of it is drawn.
  ObjectValueSource source(this);
  const ModelDrawItem item{
      &source, {{position.x, position.y, position.z}, *GetTransform()}, static_cast<int16_t>(graphicId)};
  Model_RunWithoutDrawing(view, item);
  WriteFlags(flags & ~kFlagShotsPending);
  if (weapons && weapons->Pending()) weapons->ProcessShots(this);
}

void PlayerVehicle::QueueNameTag(RenderView& view) {
  const uint32_t owner = Handle_Owner(handle);
  // Only the session's players have initials.
  if (owner >= kInitialsPlayers || !view.drawList) return;
  const Placement& camera = CurrentViewState.camera;
  const int32_t x = View_WrappedDifference(position.x, camera.position.x);
  const int32_t y = View_WrappedDifference(position.y + kNameTagLift, camera.position.y);
  const int32_t z = View_WrappedDifference(position.z, camera.position.z);
  const int32_t depth = camera.matrix.DotRow2(x, y, z);
  // Too near or behind the camera there is no point to put the tag at.
  if (depth < kNearestTagDepth) return;
  ScreenPoint at{0, 0};
  View_ProjectToScreen(at, camera.matrix.DotRow0(x, y, z), camera.matrix.DotRow1(x, y, z), depth);
  std::snprintf(nameTag, sizeof nameTag, "%5.5s", MpPlayerInitials[owner]);
  TextRecord record{};
  if (!Game_Font0Text(&record, nameTag, at.x, at.y, LevelShadeLight(kNameTagShade + side))) return;
  const int32_t key = Hud_TextSortKey(*view.drawList, depth - kNameTagDepthBias);
  constexpr uint32_t units = (sizeof(TextRecord) + 15) / 16;
  void* payload = view.drawList->Add(key, DrawList_RegisterOperation(Hud_CallFourthSlot), 0, 0, 0, units);
  std::memcpy(payload, &record, sizeof record);
}
