// Arbitrary bytes as a Shape record (with a second record for sub-models),
// drawn and run without drawing into a draw list, and its collision program
// run against every kit query table and against itself as an object pair.
// Nothing may crash, hang or touch memory outside the record and the arena.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelCollide.h"
#include "kit/model/ModelRender.h"
#include "support/HandTable.h"
#include "support/TestView.h"

namespace {

using Table = testsupport::HandTable;

class Source final : public ValueSource {
 public:
  int16_t GetValue(const ModelContext&, uint32_t channel) override { return static_cast<int16_t>(channel * 7); }
  IntVector& GetPoint(IntVector& out, const ModelContext&, uint16_t kind, const uint16_t* operands) override {
    out = {operands[0], operands[15], kind};
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(ModelHeader)) return 0;
  // The record as the loader would hold it: exactly as long as its header
  // says, the missing tail zero.
  const ModelHeader h = Model_ReadHeader(data);
  std::vector<uint8_t> record(Model_RecordLength(h), 0);
  std::memcpy(record.data(), data, std::min(size, record.size()));
  static uint8_t colour[4] = {1, 2, 3, 0};
  static uint8_t graphic[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 32, 0};
  Table shapes, colours, graphics;
  shapes.GrowSlots(2);
  colours.GrowSlots(2);
  graphics.GrowSlots(2);
  shapes.slots[0] = shapes.slots[1] = record.data();
  colours.slots[1] = colour;
  graphics.slots[1] = graphic;
  testsupport::SetTestView();
  View_SetFogRange(500, 5000);
  DrawList list(kRendererDrawListBytes);
  Source source;
  RenderView view{&list, {{0, 0, 0}, IdentityMatrix}, &DefaultProjectionOps, &graphics, &colours, &shapes, 0, 0, 500,
                  5000};
  ModelDrawItem item{&source, {{0, 0, 600}, IdentityMatrix}, 0};
  for (int pass = 0; pass < 2; ++pass) {
    list.Reset();
    Status s = Catch_Try([&] {
      if (pass == 0)
        Model_DrawGraphic(view, item);
      else
        Model_RunWithoutDrawing(view, item);
    });
    Status_Release(s);
    if (ModelScratchUsed != 0) __builtin_trap();
  }
  const CollisionStrategy* tables[] = {&ModelCollide_PointStrategy,    &ModelCollide_SphereStrategy,
                                       &ModelCollide_CylinderStrategy, &ModelCollide_BoxStrategy,
                                       &ModelCollide_RayStrategy,      &ModelCollide_ModelStrategy};
  const Matrix ray = IdentityMatrix;
  for (const CollisionStrategy* table : tables) {
    ModelContext first{}, second{};
    for (ModelContext* c : {&first, &second}) {
      c->object.matrix = IdentityMatrix;
      c->shapeTable = &shapes;
      c->valueSource = &source;
    }
    second.object.position = {40, -30, 20};
    CollisionResult result{};
    Status s = Catch_Try([&] {
      if (table == &ModelCollide_ModelStrategy) {
        ModelCollide_QueryPair(result, CollisionPair{&first, &second, record.data(), record.data()});
      } else {
        CollisionQuery q{};
        q.context = &first;
        q.model = record.data();
        q.position = {10, 20, -30};
        q.strategy = table;
        q.radius = 50;
        q.height = 80;
        q.halfSizes[0] = q.halfSizes[1] = q.halfSizes[2] = 40;
        q.rayMatrix = &ray;
        q.length = 1000;
        ModelCollide_Query(result, q);
      }
    });
    Status_Release(s);
    if (ModelScratchUsed != 0 || result.hit > 1) __builtin_trap();
  }
  return 0;
}
