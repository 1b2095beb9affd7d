// The vehicle's forms: which form a request gives, the shrink, swap and
// grow of a transformation, each form's set-up with its blocks, sounds and
// force-feedback mode, the movement between forms and the engine sound.
#include <algorithm>
#include <iterator>

#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/effects/Trail.h"
#include "game/landscape/Landscape.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleParams.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"

using namespace vehicleparams;

namespace {

// The item each form needs, by form 0..6 (6 ends the search: the buggy).
constexpr uint32_t kFormItem[7] = {0, 1, 2, 167, 165, 166, 1};

struct EngineSound {
  int32_t id, volumeMin, volumeMax, pitchMin, pitchMax;
};
// Form 0 exists only until the first update and has no engine.
constexpr EngineSound kEngineSounds[6] = {
    {0, 0, 0, 0, 0},         {20, 128, 230, 96, 128}, {20, 128, 230, 64, 110},
    {69, 128, 230, 64, 128}, {16, 128, 230, 96, 128}, {46, 128, 230, 384, 450},
};

// The helijet's level-hold timer among the flight words.
constexpr int kFlightLevelHold = 1;

bool Wheeled(int32_t form) { return form == kFormBuggy || form == kFormTruck; }

int32_t GameType() { return Settings_Word(kSettingGameType); }

// Every form's entry: the death effect stops, the form's mode and the road
// noise start, and the two centring springs take the form's strengths.
void EnterFeedback(uint32_t mode, int32_t xStrength, int32_t yStrength) {
  ForceFeedback_Stop(14);
  ForceFeedback_Play(mode, kForceFeedbackDefaultIterations);
  ForceFeedback_Play(13, kForceFeedbackDefaultIterations);
  ForceFeedback_SetSpring(0, xStrength, 0, 0);
  ForceFeedback_SetSpring(1, yStrength, 0, 0);
}

void Release(Status s) {
  if (s) Status_Release(s);
}

void StopSound(SoundEffect*& sound) {
  if (sound) World_StopSound(sound);
  sound = nullptr;
}

}  // namespace

bool VehicleParams_NetworkRace() { return NetSessionActive && GameType() == 3; }

const SpeedTable* VehicleParams_WheeledEngine(int32_t form) {
  if (form == kFormTruck) return NetSessionActive ? &kEngineTruckNetwork : &kEngineTruck;
  if (!NetSessionActive) return &kEngineBuggy;
  return GameType() == 3 ? &kEngineBuggyRace : &kEngineBuggyNetwork;
}

void PlayerVehicle::TakeFormRequest(ControlRecord& record, PlayerController* player) {
  if (record.vehicleForm == 0) return;
  if ((!NetSessionActive || GameType() == 1) && player && !statusViewOpen) {
    const int32_t request = record.vehicleForm;
    if (request < 0)
      wantedForm = wantedForm + 1;
    else if (request <= 5)
      wantedForm = request;
    // The search only climbs: past the skimmer it ends on the buggy, held
    // or not, and the level's rules do not apply.
    while (wantedForm >= 0 && wantedForm < 6 && !player->HasItem(kFormItem[wantedForm])) ++wantedForm;
    if (wantedForm >= 6 || wantedForm < 0) {
      wantedForm = 1;
    } else if (!player->HasItem(41)) {
      int32_t text = 0;
      if (PlayerWorld.loadedLevel && PlayerWorld.loadedLevel() == 19 && wantedForm >= kFormHovercraft)
        text = 362;
      else if (PlayerWorld.levelHasFlag && PlayerWorld.levelHasFlag(0x400) &&
               (wantedForm == kFormHelijet || wantedForm == kFormSkimmer))
        text = 340;
      if (text) {
        wantedForm = 1;
        if (const char* line = Menu_Text(text)) player->ShowText(line, false);
      }
    }
  }
  statusViewOpen = 0;
  record.vehicleForm = 0;
  if (wantedForm != form && form != kFormNone) Release(World_PlaySound(23, position, 0x4000, 0x10000));
}

void PlayerVehicle::Transform(uint32_t dt, ControlRecord& record) {
  const int32_t quarter = static_cast<int32_t>(dt / 4);
  if (wantedForm == form) {
    if (transformProgress < kFullyFormed)
      transformProgress = static_cast<int32_t>(std::min<int64_t>(int64_t(transformProgress) + dt / 12, kFullyFormed));
    return;
  }
  record.flag4 = 0;
  if (transformProgress > quarter && form != kFormNone) {
    transformProgress -= quarter;
    // Between buggy and truck the swap comes early, and the new form grows
    // back from where the old one had shrunk to.
    if (transformProgress < 0xC000 && Wheeled(form) && Wheeled(wantedForm)) {
      previousForm = form;
      form = wantedForm;
      mass = static_cast<uint16_t>(std::min<uint32_t>(baseMass, 65535));
      SetupWheeled(0);
    }
    return;
  }
  mass = static_cast<uint16_t>(std::min<uint32_t>(baseMass, 65535));
  StopSound(loopSound);
  StopSound(skidSound);
  if (form == kFormHelijet) SetupHelijet(false);
  if (form == kFormSkimmer) SetupSkimmer(false);
  swims = 0;
  previousForm = form;
  form = wantedForm;
  record.lifting = 0;
  WriteFlags(flags | (1u << 8));
  if (PlayerWorld.cameraPreset) PlayerWorld.cameraPreset(0);
  switch (form) {
    case kFormBuggy:
    case kFormTruck:
      SetupWheeled(0);
      break;
    case kFormHovercraft:
      SetupHovercraft(0);
      break;
    case kFormHelijet:
      SetupHelijet(true);
      break;
    case kFormSkimmer:
      SetupSkimmer(true);
      break;
    default:
      break;
  }
  // The first form of a new vehicle stands fully formed at once.
  transformProgress = previousForm == kFormNone ? kFullyFormed : 0;
}

void PlayerVehicle::SetupWheeled(int32_t) {
  const bool buggy = form == kFormBuggy;
  EnterFeedback(buggy ? 3 : 2, 100, 100);
  if (!Wheeled(previousForm)) {
    steerTarget = wheelSteer = gearTimer = 0;
    gear = 1;
    grip = 0;
  }
  dashTimer = 0;
  engineLoadVolume = engineLoadPitch = 2000;
  hopUp = 0;
  dustStrength = 0;
  steerHold = 0;
  engineParams = VehicleParams_WheeledEngine(form);
  if (buggy) {
    slipParams = VehicleParams_NetworkRace() ? &kSlipBuggyRace : &kSlipBuggy;
    steerParams = &kSteerBuggy;
    contactParams = &kContactBuggy;
  } else {
    slipParams = &kSlipTruck;
    steerParams = &kSteerTruck;
    contactParams = &kContactTruck;
    // The mass is 16 bits: a template heavier than half of it gives the
    // heaviest truck there is rather than a light one.
    mass = static_cast<uint16_t>(std::min<uint64_t>(uint64_t(baseMass) * 2, 65535));
  }
}

void PlayerVehicle::SetupHovercraft(int32_t) {
  EnterFeedback(4, 20, 50);
  steerTarget = 0;
  const bool ballGame = NetSessionActive && GameType() == 4;
  slipParams = ballGame ? &kSlipHovercraftBall : &kSlipHovercraft;
  engineParams = ballGame ? &kEngineHovercraftBall : &kEngineHovercraft;
  steerParams = &kSteerHovercraft;
  contactParams = &kContactHovercraft;
  swims = 1;
  grip = 0;
  dashTimer = 0;
}

void PlayerVehicle::SetupHelijet(bool entering) {
  if (!entering) {
    Release(World_PlaySound(18, position, 0x4000, 0x10000));
    return;
  }
  std::fill(std::begin(flight), std::end(flight), 0);
  flight[kFlightLevelHold] = 0x7FFF;
  grip = 0;
  Release(World_PlaySound(17, position, 0x4000, 0x10000));
  EnterFeedback(5, 50, 30);
}

void PlayerVehicle::SetupSkimmer(bool entering) {
  if (!entering) {
    // A trail still laid behind it fades by itself.
    if (Trail* trail = Trail_FromHandle(wakeTrail)) trail->Detach();
    wakeTrail = NoObjectHandle;
    return;
  }
  contactParams = &kContactSkimmer;
  swims = 1;
  std::fill(std::begin(flight), std::end(flight), 0);
  if (PlayerWorld.cameraPreset) PlayerWorld.cameraPreset(1);
  grip = 0;
  EnterFeedback(6, 100, 100);
}

void PlayerVehicle::MoveWhileTransforming(uint32_t dt) {
  if (contactParams) {
    ::GroundContact result;
    GroundContact(result, *contactParams, static_cast<int32_t>(dt >> 5), groundNormal);
    IntegrateMotion(dt, 31);
    return;
  }
  const int32_t ground = Landscape_GetHeight(Landscape_CurrentMap(), position.x, position.z);
  position.y = static_cast<int16_t>(std::clamp<int32_t>(position.y, ground + 128, ground + 15128));
}

void PlayerVehicle::UpdateEngineSound() {
  const EngineSound& e = kEngineSounds[form >= kFormNone && form <= kFormSkimmer ? form : kFormNone];
  if (e.id == 0) return;
  const auto toward = [](int32_t& value, int32_t load, int32_t low, int32_t high) {
    const int32_t r = 100 - 25600 / (std::max(load, 0) + 256);
    const int32_t target = (low + (high - low) * r / 100) * 256;
    value += (target - value) >> 2;
  };
  toward(engineVolume, engineLoadVolume, e.volumeMin, e.volumeMax);
  toward(enginePitch, engineLoadPitch, e.pitchMin, e.pitchMax);
  if (!loopSound)
    Release(World_StartSound(&loopSound, e.id, position, static_cast<uint32_t>(engineVolume),
                             static_cast<uint32_t>(enginePitch), 1));
  else
    World_MoveSound(loopSound, &position, static_cast<uint32_t>(engineVolume), static_cast<uint32_t>(enginePitch));
}
