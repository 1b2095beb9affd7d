// Small objects that light the ground or decorate it: coloured lamps placed
// in a level (type 19, and type 54 with its own rotation), the flare that
// drifts, smokes, glows on the ground and explodes on any contact (44),
// graphics that fade away (22) or fade while throwing splashes about them
// (65), and the emitter that scatters effects over the ground near the
// camera (86).
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "game/objects/GameObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kPointLightType = 19;
inline constexpr uint32_t kFadingGraphicType = 22;
inline constexpr uint32_t kGlowingBodyType = 44;
inline constexpr uint32_t kOrientedPointLightType = 54;
inline constexpr uint32_t kFadingSplasherType = 65;
inline constexpr uint32_t kAmbientEmitterType = 86;

// A lamp's colour and reach on the ground; its model is drawn only when
// show model is set, so a hidden lamp lights the ground unseen.
template <class Base>
class LightObject : public Base {
 public:
  // Keys 3, 4, 5 the colour bytes, 6 show model, 7 the radius (u16); lower
  // keys go to the graphic object, others are refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // After the list word: red, green, blue, show model, then the u16 radius.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // The light joins this frame's light grid; the object stays in the pass.
  void DrawPass() override;
  void Draw(RenderView& view) override;

  // The colour as the light grid takes it: red in the low byte.
  uint32_t PackedColour() const { return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16; }

  uint8_t red = 0, green = 0, blue = 0;  // signed as light values
  uint8_t spare = 0;
  uint16_t radius = 0;
  uint8_t showModel = 0;
};

class PointLight final : public LightObject<GraphicObject> {};
class OrientedPointLight final : public LightObject<OrientedObject> {};

// The glow colour every flare lights the ground with; the module's start
// sets it to (110, 76, 32).
extern uint8_t GlowingBodyColour[3];

class GlowingBody : public DynamicObject {
 public:
  // The first update chooses how it moves: under gravity when it was thrown
  // upward (vy >= 1), else drifting; every update moves it and smokes.
  void Update(uint32_t dt) override;
  // Its light on the ground below it, fainter the higher it floats.
  void DrawPass() override;
  // Drawn without fog, whatever the view's fog.
  void Draw(RenderView& view) override;
  // Signal 5 destroys it; answers 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  void CollideLandscape(const LandscapeContact& contact) override;
  void OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) override;
  bool CollideSurface(const LandscapeContact& contact, const uint8_t* furnitureKind, const ShortVector& cell,
                      const ShortVector& at) override;
  // Two blasts on its own behalf (the owner's machine alone), a burst, the
  // scorch and drop children (the owner's machine alone), then gone.
  void Die(ObjectHandle attacker) override;
  GlowingBody* AsGlowingBody() override { return this; }

  // The ground light's colour at this height, packed as the grid takes it,
  // and its radius; false when every byte is 0 (nothing to add).
  bool GroundLight(uint32_t& colour, int32_t& radius) const;

  uint8_t started = 0;
  uint8_t rising = 0;
  uint32_t motionMask = 0;
};

class FadingGraphic : public GraphicObject {
 public:
  FadingGraphic() = default;
  // The level decays in proportion to itself (clamped); below the end level
  // the object goes.
  void Update(uint32_t dt) override;
  // Channel 1: the level, for the model's animation.
  int16_t GetAttribute(uint32_t channel) override;

  int32_t level = 65535;
  int32_t endLevel = 0;

 protected:
  explicit FadingGraphic(int32_t end) : endLevel(end) {}
};

class FadingSplasher final : public FadingGraphic {
 public:
  FadingSplasher() : FadingGraphic(40960) {}
  // A slower decay; while it lasts, water splashes at random points on a
  // ring that widens as the level falls.
  void Update(uint32_t dt) override;
  int32_t* GetEndLevel() { return &endLevel; }
};

// The emitter's parameter block as the template or level record holds it
// (four little-endian i16); the period (ms) is worked out from the rate and
// kept in the emitter's own copy.
struct AmbientParameters {
  int16_t radius = 0;
  int16_t ratePerMinute = 0;
  int16_t effectIndex = 0;
  uint16_t period = 30000;
};

class AmbientEmitter final : public GameObject {
 public:
  // Key 2: the 8-byte parameter block; keys 0 and 1 go to the object,
  // others are refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The parameter block at 4, after the list word.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Idle and charged while the camera is far (unless drawn this pass); near
  // it, one effect per period at random ground points within the radius.
  void Update(uint32_t dt) override;
  // Draws nothing; the view's range sets how near the camera must come. It
  // stays in the draw list so that every view does this.
  void Draw(RenderView& view) override;

  // Reads the block and works its period out; a short block is refused.
  void ReadParameters(ByteReader& value);

  AmbientParameters parameters;
  int32_t accumulator = 0;  // ms
  uint32_t activationDistanceSquared = 1000000;
};

// The effect kinds of the emitter's effect index 0..5.
inline constexpr int32_t kAmbientEffectKinds[6] = {6, 5, 8, 11, 9, 0};

// Period of an emitter's rate: 60000 / rate ms, 30000 below a rate of 1.
uint16_t AmbientEmitter_Period(int16_t ratePerMinute);

// The flare's module: its start sets the glow colour.
DECLARE_MODULE(GlowingBodyModule);
