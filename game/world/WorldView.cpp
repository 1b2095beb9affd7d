// The world's views: the options a frame packs, the session's step, the
// attract mode's wanderer, the view's set-up and drawing, and the flashes.
#include "game/world/World.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeLevel.h"
#include "game/landscape/Map.h"
#include "game/machines/Ball.h"
#include "game/machines/DemoWanderer.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/DynamicObject.h"
#include "game/player/PlayerController.h"
#include "game/player/RadarMap.h"
#include "game/sound/SoundEffect.h"
#include "game/world/Camera.h"
#include "game/world/GameMode.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

namespace {

// Moves value toward target by 64 when it is further than that.
int32_t Follow(int32_t value, int32_t target) {
  // Within 64 of the target the value is left alone, so it can settle short of it: from 0 toward
  // 200 it steps to 64, 128 and 192, then stays.
  if (target > value + 64) return value + 64;
  if (target < value - 64) return value - 64;
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Views

uint32_t World_PackOptions() {
  // Each value is masked to its field's width before the shift, so a setting out of range cannot
  // spill into its neighbours. Bits 0-4, 5-9 and 10-14 hold the five-bit values, 16-23 the game
  // type, 24-25 the detail level and 26-30 single flags.
  auto bit = [](int word) { return static_cast<uint32_t>(Settings_Word(word)) & 1; };
  auto five = [](int word) { return static_cast<uint32_t>(Settings_Word(word)) & 31; };
  uint32_t w = Player_GetLocalVehicle() ? five(kSettingTeam) : 31;
  w |= five(kSettingCatchup) << 5;
  w |= five(kSettingArena) << 10;
  w |= (static_cast<uint32_t>(Settings_Word(kSettingGameType)) & 255) << 16;
  if (MpOptionFlag || BallLookFlag) w |= 1u << 23;
  w |= (static_cast<uint32_t>(Settings_Word(kSettingDetailLevel)) & 3) << 24;
  w |= bit(kSettingRespawn) << 26 | bit(kSettingFriendlyFire) << 27 | bit(kSettingRecharge) << 28 |
       bit(kSettingShowNames) << 29 | bit(kSettingLandscapeDamage) << 30;
  return w;
}

// Brings the announced header up to date before the session's tick and the handling of received
// data, then gives out the periodic items.
void World::SessionStep(int32_t step) {
  constexpr int32_t kGameChannel = 1;
  const auto levelNow = static_cast<int16_t>(level.loadedLevel);
  const uint32_t word = World_PackOptions();
  if (word != MpLocalHeader.options) NetSlotsChanged = 1;
  if (NetSlotsChanged || levelNow != MpLocalHeader.level) {
    NetSlotsChanged = 0;
    // The next packet carries the new header.
    Net_FlushPacket(kGameChannel);
    MpSession_UpdateLocalInfo(word, levelNow);
    Net_ClosePacket(kGameChannel);
  }
  if (MpPlayers_AnnounceLocal()) objects.PurgeDying();
  MpGame_Tick(step);
  Net_DispatchReceived();
  if ((NetBecameHost || NetSessionLost) && owner) owner->RequestMode(kModeFrontEnd);
  if (!NetSessionActive || !Settings_Word(kSettingRecharge)) return;
  if (rechargeTimer > step) {
    rechargeTimer -= step;
    return;
  }
  // Restarted before the player is looked up, so a step without a local player passes the gifts
  // over instead of leaving them due at the next step.
  rechargeTimer += 4000000;
  if (PlayerController* player = Player_GetLocal()) {
    if (Settings_Word(kSettingGameType) != 3) player->GiveItem(26, 1);
    if (player->HasItem(163)) player->GiveItem(29, 1);
    if (player->HasItem(160)) player->GiveItem(28, 1);
  }
}

void World::PlaceAttractWanderer(Camera& camera) {
  // Looked up before the wanderer is made, so a missing record leaves no object behind.
  const auto* point = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Position, 0));
  if (!point) return;
  DynamicObject* wanderer = DemoWanderer_Create();
  // A wanderer that cannot be made is neither placed nor followed; the next
  // tick tries again.
  if (!wanderer) return;
  attractWanderer = wanderer;
  attractWandererHandle = wanderer->handle;
  ByteReader where(point, 4, kDataCorrupt, "Position");
  const int16_t x = where.I16(), z = where.I16();
  int32_t ground = 0;
  if (const uint8_t* map = Landscape_CurrentMap()) {
    // The cell's low byte is a signed height, so 0xFE counts as -2 before the scaling.
    const int32_t cell = static_cast<int8_t>(LandscapeMap_Cell(map, x, z) & 0xFF) * (1 << LandscapeHeightShift);
    ground = std::max<int32_t>(cell, LandscapeMap_WaterLevel(map));
  }
  wanderer->position = {x, static_cast<int16_t>(ground + 512), z};
  camera.SetFollowTarget(new ObjectAiTarget(wanderer->handle));
  camera.trackFlag = 0;
  camera.SetPresetIndex(0);
}

void World::SetupView(struct RenderView& view) {
  if (view.projection) Landscape_SetupView(*view.projection);
  int32_t fogEnd = 0, fogOffset = 0;
  level.GetFogRange(fogEnd, fogOffset);
  // The adjustment is a fraction of 32768 scaled to 4000 units: 16384 adds 2000.
  fogOffset += static_cast<int16_t>((static_cast<int32_t>(viewRangeAdjustment) * 4000) >> 15);
  // Keeps the offset at least 800 under the fog's end, so the start aimed for is 200 or more: end
  // 8000 with offset 7600 gives offset 7200 and start 200.
  fogOffset = std::min(fogOffset, fogEnd - 800);
  smoothedFogEnd = Follow(smoothedFogEnd, fogEnd);
  smoothedFogOffset = Follow(smoothedFogOffset, fogOffset);
  view.fogStart = (smoothedFogEnd - smoothedFogOffset) / 4;
  view.fogEnd = smoothedFogEnd;
  // Without the colour record the view keeps the fog colour it came with.
  if (const void* colour = Resource_Entry(ResourceTable::Colour, visionActive ? 32 : 116)) {
    const auto* c = static_cast<const uint8_t*>(colour);
    view.fogColour = static_cast<uint32_t>(c[0] | (c[1] << 8));
  }
  // The camera is found by handle on each call. If the object is gone or is no camera, the view is
  // still published below.
  if (DynamicObject* o = GameObject_FromHandle(objects.camera))
    if (Camera* camera = o->AsCamera()) camera->PublishView(view);
  RenderView_Publish(view);
}

void World::RenderView(struct RenderView& view, Renderer* renderer) {
  if (renderer) {
    if (Settings_Word(kSettingZBuffering))
      renderer->SetZMode(1, 1);
    else
      renderer->SetZMode(0, 0);
  }
  Profile_Begin(17, 1);
  DynamicLight_Clear();
  if (visionActive)
    if (PlayerController* player = Player_GetLocal())
      if (DynamicObject* current = player->GetCurrentObject())
        DynamicLight_Add(current->position.x, current->position.z, 3096, 127u << 8);  // green
  const FloatVector& forward = view.camera.matrix.row[2];
  // The light origin lies 3840 units ahead of the camera: a forward x of 0.5 moves its x by 1920.
  // Height plays no part.
  DynamicLight_SetOrigin(static_cast<int16_t>(view.camera.position.x + static_cast<int32_t>(3840.0f * forward.x)),
                         static_cast<int16_t>(view.camera.position.z + static_cast<int32_t>(3840.0f * forward.z)));
  Profile_End(17, 1);
  // The two particle passes enclose the objects, and the merge runs only after both.
  particles.Draw(view, 0);
  objects.DrawPrePass();
  objects.Draw(view);
  particles.Draw(view, 1);
  particles.MergeNew();
  if (view.projection) Landscape_SetupView(*view.projection);
  // Zero means no flash. The step is drawn before it advances, and the test against 10 comes first
  // so that the table is not read at that index.
  if (flashStep) {
    DrawFlash(view);
    ++flashStep;
    if (flashStep >= 10 || FlashGraphics[flashStep] == 0) flashStep = 0;
  }
  Status_Release(SoundEffect_UpdateAll(view));
  SoundEffect_DestroyOneShots();
  Landscape_Draw(renderer, view, GameClock.ticks);
}

void World::DrawFlash(struct RenderView& view) {
  DrawList* list = view.drawList;
  const int32_t id = flashStep < 10 ? FlashGraphics[flashStep] : 0;
  const uint8_t* graphic = Game_GetGraphic(static_cast<int16_t>(id));
  // Without the frame's graphic, or a list to draw into, nothing is drawn.
  if (!list || !graphic) return;
  int32_t key = 0;
  // Without a z-buffer the key stays 0. With one, a textured graphic with none of the 0x39 flags
  // gets its texture's sort key, and the rest get one fixed key.
  if (list->IsZBufferEnabled()) {
    const GraphicRecord record{graphic};
    const uint8_t index = record.TextureIndex(0);
    if (index == kNoTexture || (record.Entry(index).flags & 0x39))
      key = static_cast<int32_t>(0xC0000000u);
    else
      key = Texture_SortKey(Texture_StableId(id, index));
  }
  const auto w = static_cast<int16_t>(view.clipWidth), h = static_cast<int16_t>(view.clipHeight);
  PrimitiveRecordWriter quad(kPrimTexLit, 4);
  quad.Vertex(0, 0, 0, 64).Vertex(1, w, 0, 64).Vertex(2, w, h, 64).Vertex(3, 0, h, 64);
  quad.Graphic(graphic).Light(0, flashColour[0], flashColour[1], flashColour[2], flashColour[3]);
  void* payload =
      list->Add(key, Renderer::SlotOperation(kSlotFirstQuad + kPrimTexLit), 0, 0, 0, (quad.Size() + 15) / 16);
  // Whole 16-byte units are copied, as many as were asked of the list: a 40-byte record takes 3
  // units, so 48 bytes of the writer's buffer must be readable.
  std::memcpy(payload, quad.Record(), (quad.Size() + 15) / 16 * 16);
}

void World::FlashNear(const ShortVector* point, int32_t radius, int16_t shade) {
  if (point) {
    // The sphere lies radius units ahead of the camera.
    const Placement& camera = CurrentViewState.camera;
    const FloatVector& forward = camera.matrix.row[2];
    // The camera sits on the sphere's surface, so points behind it fall outside. With radius 1000,
    // the camera at the origin and forward along z, a point at z 1900 is 900 from the centre and
    // flashes; one at z -10 is 1010 away and does not.
    const int64_t cx = camera.position.x + static_cast<int32_t>(radius * forward.x);
    const int64_t cy = camera.position.y + static_cast<int32_t>(radius * forward.y);
    const int64_t cz = camera.position.z + static_cast<int32_t>(radius * forward.z);
    // The squares need 64 bits: a difference of 50000 already squares to 2500000000.
    const int64_t dx = point->x - cx, dy = point->y - cy, dz = point->z - cz;
    if (dx * dx + dy * dy + dz * dz > int64_t(radius) * radius) return;
  }
  // Shade 0 uses colour record 14 and starts the sequence at step 1; any other shade names its own
  // record and starts at step 4. A flash already running is replaced.
  const int16_t id = shade == 0 ? 14 : shade;
  flashStep = shade == 0 ? 1 : 4;
  if (const void* record = Resource_Entry(ResourceTable::Shade, id)) std::memcpy(flashColour, record, 4);
}
