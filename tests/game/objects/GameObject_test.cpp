// The base classes: list membership and flags from construction to kill,
// placement from shapes, lighting from the dynamic light grid, the dynamic
// object's handle and sphere test, and the objects' value source.
#include "game/objects/GameObject.h"

#include <gtest/gtest.h>

#include "ShapeAssembler.h"
#include "game/base/DrawContext.h"
#include "game/objects/WeaponBank.h"
#include "kit/core/ViewState.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using objecttest::Owners;
namespace db = databuilder;

// These tests build real game objects against the fixture's world and check the state they leave
// behind. An object carries one list node each for updating, drawing and parking, and its low flag
// bits must agree with the lists those nodes are in. The shape, map and light tables are shared by
// the whole test, so each test fills them before it places, draws or probes an object. Draws leave
// their result in the global view state, where the lighting test reads it.
class BaseClassTest : public objecttest::ObjectTest {
 protected:
  // A shape of the given bounding and collision radius with one collision
  // sphere at the origin and no drawing program.
  void PutShape(int16_t id, int32_t radius, uint16_t collision) {
    db::ShapeAssembler a;
    a.radius = radius;
    a.collisionRadius = collision;
    a.Vertex(0, 0, 0);
    a.CollisionOp(7).CollisionI16(0);  // vertex 0 into its slot
    a.AllSingles();
    a.CollideSphere(collision, 0).CollideEnd();
    a.Op(0);
    Table(ResourceTable::Shape).Put(id, a.Build());
  }
  // The result holds the caller's pointer, so the id must outlive the Place call. The null
  // position and angles leave those fields alone, and -1 stands for no level index.
  static PlaceParams WithGraphic(const uint16_t* id) { return {nullptr, nullptr, id, -1}; }
};

// The search compares node addresses rather than owners, because one object has several nodes and
// the wrong one in a list must not count as a match.
bool Contains(const ObjectList& list, const ObjectListNode* node) {
  for (ObjectListNode* n = list.First(); n; n = ObjectList_Next(n))
    if (n == node) return true;
  return false;
}

TEST_F(BaseClassTest, AConstructedObjectIsInTheCurrentListsAndTheParkedList) {
  auto* o = new GameObject;
  // Bits 0 and 1 mirror membership of the draw and update lists, so they are set from the start.
  EXPECT_EQ(o->flags, 0x08000003u);
  EXPECT_EQ(o->levelIndex, -1);
  EXPECT_EQ(o->scale, 0);
  EXPECT_TRUE(Contains(*Objects().currentUpdate, &o->updateNode));
  EXPECT_TRUE(Contains(*Objects().currentDraw, &o->drawNode));
  EXPECT_TRUE(Contains(Objects().parked, &o->parkNode));
  // Deletion must unlink all three nodes, or the lists would keep pointers into freed memory.
  delete o;
  EXPECT_TRUE(Objects().currentUpdate->Empty());
  EXPECT_TRUE(Objects().currentDraw->Empty());
  EXPECT_TRUE(Objects().parked.Empty());
}

TEST_F(BaseClassTest, ATemplateWordReplacesTheLowFlagsAndChoosesTheLists) {
  const struct {
    uint32_t word;
    bool draw, update;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {0x103, true, true}};
  for (const auto& c : cases) {
    GameObject o;
    // Collidable lies in the low nine bits and is lost to the template word. Ghost and under water
    // lie above them and must survive.
    o.flags |= kFlagGhost | kFlagUnderWater | kFlagCollidable;
    const uint8_t bytes[4] = {uint8_t(c.word), uint8_t(c.word >> 8), 0, 0};
    ByteReader in(bytes, 4, 0x1103, "Creature");
    o.ReadTemplate(in);
    EXPECT_EQ(o.flags, 0x08000000u | kFlagGhost | kFlagUnderWater | c.word) << c.word;
    EXPECT_EQ(Contains(*Objects().currentDraw, &o.drawNode), c.draw) << c.word;
    EXPECT_EQ(Contains(*Objects().currentUpdate, &o.updateNode), c.update) << c.word;
    // A node that leaves its list moves to the parked list instead of hanging free: word 1 draws
    // the object and parks its update node.
    EXPECT_EQ(Contains(Objects().parked, &o.drawNode), !c.draw) << c.word;
    EXPECT_EQ(Contains(Objects().parked, &o.updateNode), !c.update) << c.word;
  }
}

TEST_F(BaseClassTest, KillingTwiceLeavesOneDyingEntry) {
  GameObject o;
  // With bits 0 and 1 from construction, all nine low flags are now set, so the check below shows
  // exactly which ones Kill clears.
  o.flags |= 0x1FC;
  o.Kill();
  o.Kill();
  EXPECT_EQ(Owners(Objects().dying), std::vector<GameObject*>{&o});
  // Kill takes off both list bits and 0x164, so 0x1FC leaves 0x98. The second call must change
  // nothing more.
  EXPECT_EQ(o.flags & 0x1FF, 0x1FCu & ~0x164u);
  EXPECT_FALSE(Contains(*Objects().currentDraw, &o.drawNode));
  EXPECT_FALSE(Contains(*Objects().currentUpdate, &o.updateNode));
}

TEST_F(BaseClassTest, TheFlagsDirtyBitFollowsChangesOfFlags0To8Only) {
  const struct {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so each change works on its
    // argument alone.
    void (*change)(GameObject&);
    bool dirty;
  } cases[] = {
      {"fixed set", [](GameObject& o) { o.SetFlags(kFlagFixed); }, true},
      {"bit 9 set", [](GameObject& o) { o.SetFlags(1u << 9); }, false},
      {"shots pending", [](GameObject& o) { o.SetFlags(kFlagShotsPending); }, false},
      {"draw list again", [](GameObject& o) { o.SetInDrawList(true); }, false},
      {"out of the draw list", [](GameObject& o) { o.SetInDrawList(false); }, true},
      {"out of the update list", [](GameObject& o) { o.SetInUpdateList(false); }, true},
      {"draw pass", [](GameObject& o) { o.DrawPass(); }, false},
      {"kill", [](GameObject& o) { o.Kill(); }, true},
  };
  for (const auto& c : cases) {
    GameObject o;
    c.change(o);
    // The whole mask is compared, so a change that should dirty the flags must not set another
    // dirty bit with them.
    EXPECT_EQ(o.dirtyMask == kDirtyFlags, c.dirty) << c.name;
  }
}

TEST_F(BaseClassTest, PlacementTakesScaleAndCollisionRadiusFromTheShape) {
  PutShape(1, 300, 100);
  PutShape(2, 0, 50);        // bounding radius 0
  PutShape(3, 120, 0);       // no obstacle
  PutShape(4, 0x10123, 10);  // only the low 16 bits of the radius
  // Scale falls back to 256 when the bounding radius is 0, when there is no graphic, or when the
  // id has no shape, as with 9. Shape 4 keeps 0x10123 & 0xFFFF = 0x123.
  const struct {
    uint16_t graphic;
    uint16_t scale, collisionRadius;
    bool collidable;
  } cases[] = {{1, 300, 100, true},  {2, 256, 50, true},          {3, 120, 0, false},
               {4, 0x123, 10, true}, {kNoGraphic, 256, 0, false}, {9, 256, 0, false}};
  for (const auto& c : cases) {
    GraphicObject o;
    // A plain graphic object starts without this flag. It is set here so that the test can see a
    // collision radius of 0 take it away.
    o.flags |= kFlagCollidable;
    o.Place(WithGraphic(&c.graphic));
    EXPECT_EQ(o.graphicId, c.graphic);
    EXPECT_EQ(o.scale, c.scale) << c.graphic;
    EXPECT_EQ(o.collisionRadius, c.collisionRadius) << c.graphic;
    EXPECT_EQ((o.flags & kFlagCollidable) != 0, c.collidable) << c.graphic;
    // The property re-resolves the same way and marks the graphic dirty.
    GraphicObject p;
    p.flags |= kFlagCollidable;
    ByteReader value(&c.graphic, 2, 0x1103, "Level");
    EXPECT_TRUE(p.SetProperty(2, value));
    EXPECT_EQ(p.scale, c.scale) << c.graphic;
    EXPECT_EQ((p.flags & kFlagCollidable) != 0, c.collidable) << c.graphic;
    EXPECT_TRUE(p.dirtyMask & 0x100);
  }
  GraphicObject o;
  // Keys 0 and 1 are accepted even with an empty value. Key 3 is refused at this level, though the
  // dynamic object accepts it.
  ByteReader none(nullptr, 0, 0x1103, "Level");
  EXPECT_TRUE(o.SetProperty(0, none));
  EXPECT_TRUE(o.SetProperty(1, none));
  EXPECT_FALSE(o.SetProperty(3, none));
}

TEST_F(BaseClassTest, PlacementCopiesPositionAndLevelIndexWhenGiven) {
  GraphicObject o;
  o.position = {1, 2, 3};
  o.graphicId = 7;
  // Null pointers mean "keep what is there": only the level index changes.
  o.Place({nullptr, nullptr, nullptr, 12});
  EXPECT_EQ(o.levelIndex, 12);
  EXPECT_EQ(o.position.x, 1);
  EXPECT_EQ(o.graphicId, 7);  // kept
  const int16_t at[3] = {-5, 6, 700};
  o.Place({at, nullptr, nullptr, -1});
  EXPECT_EQ(o.position.x, -5);
  EXPECT_EQ(o.position.z, 700);
}

TEST_F(BaseClassTest, SettingTheListedObjectIntoTheUpdateListMovesItToTheEnd) {
  GameObject a, b, c;
  // The object is already in the list from construction, so this call moves its node behind b and
  // c. That changes the order of updates.
  a.SetInUpdateList(true);
  EXPECT_EQ(Owners(*Objects().currentUpdate), (std::vector<GameObject*>{&b, &c, &a}));
  b.SetInDrawList(true);
  // The draw list still has a in front, so the earlier move in the update list did not touch it.
  EXPECT_EQ(Owners(*Objects().currentDraw), (std::vector<GameObject*>{&a, &c, &b}));
}

TEST_F(BaseClassTest, AnglesTurnAboutYThenXThenZ) {
  OrientedObject o;
  // The array is in x, y, z order although the turns are made y first. A quarter turn is 0x4000,
  // so these are 16.875, 33.75 and 5.625 degrees.
  const int16_t angles[3] = {0x0C00, 0x1800, 0x0400};
  o.Place({nullptr, angles, nullptr, -1});
  Matrix expected = IdentityMatrix;
  expected.RotateY(0x1800);
  expected.RotateX(0x0C00);
  expected.RotateZ(0x0400);
  for (int r = 0; r < 3; ++r) {
    // Exact float equality is fair here, because the same turns in the same order give the same
    // rounding.
    EXPECT_EQ(o.matrix.row[r].x, expected.row[r].x) << r;
    EXPECT_EQ(o.matrix.row[r].y, expected.row[r].y) << r;
    EXPECT_EQ(o.matrix.row[r].z, expected.row[r].z) << r;
  }
  // The same angles with x before y must give another matrix, which shows that these values can
  // tell the two orders apart.
  Matrix other = IdentityMatrix;
  other.RotateX(0x0C00);
  other.RotateY(0x1800);
  other.RotateZ(0x0400);
  EXPECT_NE(o.matrix.row[0].y, other.row[0].y);
  EXPECT_EQ(o.GetTransform(), &o.matrix);
  GraphicObject g;
  EXPECT_EQ(g.GetTransform(), &SharedIdentityTransform);
}

TEST_F(BaseClassTest, DrawingLightsTheObjectFromTheGridCellUnderIt) {
  PutShape(1, 100, 10);
  // Ambient is a quarter of the shade, 50, 25 and 10, before the cell's light is added.
  const uint8_t shade[4] = {200, 100, 40, 0};
  Game_SetCurrentShade(shade);
  // The grid starts 5760 units, or 45 cells, below the point given here, so cell (0, 0) begins at
  // x -1000, z 2000.
  DynamicLight_SetOrigin(-1000 + 5760, 2000 + 5760);
  // Cell (cx, cz) of the point (x, z): ((x - origin) >> 7) & 511 under the
  // mask; with 128-unit cells every cell counts.
  const int8_t added[3] = {80, -50, 10};
  // The x cell is the major index and the additions are signed. Ambient becomes 50 + 80 = 130, 25
  // - 50 held at 0, and 10 + 10 = 20; the light colour 200 + 80 is held at 255.
  std::memcpy(DynamicLightGrid.cells[3 * kDynamicLightCells + 5], added, 3);
  RenderView view{};
  struct Case {
    const char* name;
    int32_t cellMask;
    int16_t x, z;
    int32_t ambient[3];
    uint8_t light[3];
  } cases[] = {
      {"lit cell", 127, -1000 + 3 * 128 + 5, 2000 + 5 * 128 + 127, {130, 0, 20}, {255, 50, 50}},
      {"outside the grid", 127, -1000 - 1, 2000, {50, 25, 10}, {200, 100, 40}},
      {"coarse cells read the even cell", 255, -1000 + 3 * 128, 2000 + 5 * 128, {50, 25, 10}, {200, 100, 40}},
  };
  for (const Case& c : cases) {
    // Mask 255 drops the lowest cell bit: offsets 384 and 640 round down to 256 and 512, so cell
    // (3, 5) is read as (2, 4), which has no light.
    LandscapeCellMask = c.cellMask;
    GraphicObject o;
    o.graphicId = 1;
    o.position = {c.x, 0, c.z};
    o.Draw(view);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(CurrentViewState.ambient[k], c.ambient[k]) << c.name << k;
      EXPECT_EQ(CurrentViewState.lightColour[k], c.light[k]) << c.name << k;
    }
    // Under control, the object keeps the light of the one drawn before.
    GraphicObject held;
    held.graphicId = 1;
    held.flags |= kFlagUnderControl;
    held.position = {-1000 + 3 * 128, 0, 2000 + 5 * 128};
    // With this mask the held object stands on the lit cell and would get 130 by itself. Keeping
    // 50 in the other two cases shows that it skipped the lookup.
    LandscapeCellMask = 127;
    held.Draw(view);
    EXPECT_EQ(CurrentViewState.ambient[0], c.ambient[0]) << c.name;
  }
  GraphicObject none;
  // Drawing an object without a graphic takes it out of the draw list, so later passes do not
  // visit it.
  none.Draw(view);
  EXPECT_FALSE(none.flags & kFlagInDrawList);
}

TEST_F(BaseClassTest, GroundPointsAndNormalsComeFromTheMap) {
  // Map heights count in steps of 32: ground 3 is 96 and water -1 is -32.
  PutFlatMap(3, -1);
  GraphicObject g;
  g.position = {100, 500, -300};
  IntVector p;
  ModelContext context{};
  // Point kind 0 is the ground below the object. It needs no operands, and the object's own height
  // of 500 plays no part.
  g.GetPoint(p, context, 0, nullptr);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 96);
  EXPECT_EQ(p.z, -300);
  g.PlaceOnGround();
  EXPECT_EQ(g.position.y, 96);
  FloatVector n;
  g.GetGroundNormal(n);
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.y, 1.0f);
  EXPECT_EQ(n.z, 0.0f);
  EXPECT_EQ(Map_GetCellGround(Landscape_CurrentMap(), 100, -300), 96);
  EXPECT_EQ(LandscapeMap_WaterLevel(Landscape_CurrentMap()), -32);
}

TEST_F(BaseClassTest, TheHeightIsInterpolatedOverTheCellsTriangles) {
  PutFlatMap(0, -1);
  auto& map = Table(ResourceTable::Map).Record(0);
  // Cell (1, 1): corners 0 (1,1), 4 (2,1), 8 (1,2), 12 (2,2) in height bytes.
  const uint8_t corner[2][2] = {{0, 8}, {4, 12}};
  // A cell is two bytes, height first, at index (x << 9) + z. The four corners lie in one plane,
  // rising 128 along x and 256 along z, so the height is dx + 2 * dz: (32, 64) gives 160.
  for (int di = 0; di < 2; ++di)
    for (int dj = 0; dj < 2; ++dj) map[kLandscapeMapCells + 2 * (((1 + di) << 9) + 1 + dj)] = corner[di][dj];
  const void* m = Landscape_CurrentMap();
  const struct {
    int16_t x, z, height;
    bool split;
  } cases[] = {{128, 128, 0, false},
               {128 + 64, 128, 64, false},
               {128 + 64, 128 + 32, 128, false},
               {128 + 32, 128 + 64, 160, false},
               {128, 128 + 64, 128, true},
               {128 + 127, 128 + 127, 381, true}};
  for (const auto& c : cases) {
    // Bit 0x08 of the second byte picks the diagonal that splits the cell. Both splits agree on a
    // plane, so the formula holds either way.
    map[kLandscapeMapCells + 2 * ((1 << 9) + 1) + 1] = c.split ? 0x08 : 0;
    EXPECT_EQ(Landscape_GetHeight(m, c.x, c.z), c.height) << c.x << "," << c.z;
  }
  EXPECT_EQ(Landscape_GetHeight(nullptr, 5, 5), 0);
}

class Attributed final : public DynamicObject {
 public:
  int16_t GetAttribute(uint32_t channel) override { return static_cast<int16_t>(channel * 10); }
  // The kind and operands are ignored, so the test alone decides which point the value source has
  // to correct.
  IntVector& GetPoint(IntVector& out, const ModelContext&, uint16_t, const uint16_t*) override {
    out = point;
    return out;
  }
  IntVector point{0, 0, 0};
};

TEST_F(BaseClassTest, TheObjectValueSourceAnswersTicksAttributesAndNearPoints) {
  Attributed o;
  ObjectValueSource source(&o);
  ModelContext context{};
  GameClock.ticks = 0x12345;
  // Channel 0 is the low 16 bits of the clock and does not come from the object, whose own answer
  // would be 0.
  EXPECT_EQ(source.GetValue(context, 0), 0x2345);
  EXPECT_EQ(source.GetValue(context, 3), 30);
  // The reference lies beyond the 16-bit seam: a point at -32700 is 136
  // units past 32700, not 65400 behind it.
  context.object.position = {32700, 70000, -5};
  // The height 4464 is 70000 - 65536, so it must come back as 70000, level with the reference. The
  // z of 10 is already near -5 and stays.
  o.point = {-32700, 4464, 10};
  IntVector p;
  source.GetPoint(p, context, 0, nullptr);
  EXPECT_EQ(p.x, 32836);
  EXPECT_EQ(p.y, 70000);
  EXPECT_EQ(p.z, 10);
}

TEST_F(BaseClassTest, ADynamicObjectHoldsAHandleAndAPhysicalPlaceUntilDeleted) {
  auto* o = new DynamicObject;
  // Without a map the object counts as above the water.
  EXPECT_EQ(o->flags, 0x08000003u | kFlagCollidable | kFlagLiveTarget | kFlagPresent | kFlagAboveWater);
  EXPECT_EQ(o->handle, 0x08FF0001u);
  EXPECT_EQ(GameObject_FromHandle(o->handle), o);
  EXPECT_EQ(o->AsDynamic(), o);
  EXPECT_EQ(o->GetWeaponBank(), nullptr);
  EXPECT_EQ(o->HandleSignal(o, 0, 1, 2), 0);
  EXPECT_EQ(o->mass, 1);
  EXPECT_EQ(o->lifeState, 3);
  // Until a template is read, the object points at the shared default profile.
  EXPECT_EQ(o->damageProfile, DefaultDamageProfile);
  EXPECT_EQ(Owners(Objects().physical), std::vector<GameObject*>{o});
  // The handle is copied first because the object cannot be read after the delete. A stale handle
  // must then find nothing.
  const ObjectHandle h = o->handle;
  delete o;
  EXPECT_EQ(GameObject_FromHandle(h), nullptr);
  EXPECT_TRUE(Objects().physical.Empty());
  EXPECT_TRUE(Objects().parked.Empty());
}

TEST_F(BaseClassTest, TheSphereTestRunsTheModelOnlyWithinTheReach) {
  PutShape(1, 200, 100);
  DynamicObject o;
  o.graphicId = 1;
  // The object is not placed from its shape, so the radius used for the reach is set by hand.
  o.collisionRadius = 100;
  o.position = {1000, 0, -1000};
  // The reach is 100 plus the given radius. The point (90, 90) away is inside 120 on each axis but
  // 127 off in a straight line, so it misses. The last case is about 43800 away against a reach of
  // 30100.
  const struct {
    int32_t radius;
    ShortVector point;
    bool touches;
  } cases[] = {{0, {1050, 0, -1000}, true},    {0, {1101, 0, -1000}, false}, {20, {1110, 0, -1000}, true},
               {20, {1090, 90, -1000}, false}, {0, {1000, 0, -1000}, true},  {30000, {-30000, 0, 30000}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(o.TouchesSphere(c.radius, c.point), c.touches) << c.radius << " " << c.point.x << "," << c.point.y;
  o.graphicId = kNoGraphic;
  // The point is the object's very centre and the radius is still 100, yet without a graphic there
  // is no model to touch.
  EXPECT_FALSE(o.TouchesSphere(0, {1000, 0, -1000}));
}

}  // namespace
