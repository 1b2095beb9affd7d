// Inset 3D views: the view record pages draw models with, copied from the
// game's global view, the fixed light of item previews, and InsetView, a
// small model at a point of the screen that opens, talks and closes.
#pragma once

#include <cstdint>

#include "game/base/DrawContext.h"
#include "kit/core/Math3D.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ValueSource.h"

class Display;
using ViewRecord = RenderView;

// view = the global view record, with the global projection scale pair and
// the display's size; centre (width / 2, height / 2).
void View_CopyGlobalView(ViewRecord* view, const Display* display);
// Light (-2365/4096, 2365/4096, -0.5774), colour (128, 128, 128), ambient 32.
void View_SetPreviewLight();

enum InsetState : uint8_t { kInsetClosed = 0, kInsetOpen = 1, kInsetTalking = 2 };

class InsetView final : public ValueSource {
 public:
  InsetView() = default;

  int16_t GetValue(const ModelContext& context, uint32_t channel) override;
  // The game objects' base point query: the point of the model itself.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  // The channel values as unsigned 16-bit words.
  uint16_t Channel(uint32_t channel) const;

  IntVector position{0, 0, 0};
  Matrix orientation = IdentityMatrix;
  uint16_t graphicId = 100;
  int16_t pointX = 0, pointY = 0;  // 1/1024 of the display
  int32_t transitionTime = 0;      // µs
  int32_t timer = 0;               // µs, counting down
  uint16_t turn = 0, targetTurn = 0;
  uint16_t restingLevel = 0;
  uint8_t state = kInsetClosed, targetState = kInsetClosed;
  uint8_t modelChoice = 0;  // non-zero: Graphic 99, else 100
  uint8_t extraValue = 0;   // channel 4
  uint32_t facing = 1;      // 0 and 2 a quarter turn either way, 3 half a turn, 1 none
};

void InsetView_Update(InsetView* inset, int32_t dt);
// Nothing while closed and staying closed.
void InsetView_Draw(InsetView* inset, const Display* display, const ViewRecord* cameraView);
// (x * width >> 10, y * height >> 10).
void InsetView_ScreenPoint(const InsetView* inset, const Display* display, int32_t* x, int32_t* y);
