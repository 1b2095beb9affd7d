// The factory and the creation sequence: types from templates, refusals and
// what they leave behind, creation modes and handles, the listeners, the
// network start and the created flag.
#include "game/objects/ObjectFactory.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "game/objects/MobileObject.h"
#include "kit/Windows/Net/Net.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

namespace db = databuilder;
using objecttest::Owners;

// Noting and Listener append to this one log as their hooks run, and the tests compare whole
// sequences, so order and absence are checked together. Objects still alive when a test ends add
// their "delete" entries while the base fixture deletes the world. The next fixture therefore
// clears the log before anything is made.
std::vector<std::string> Log;

// Notes its properties, creation, network start and deletion.
class Noting : public DynamicObject {
 public:
  ~Noting() override { Log.push_back("delete"); }
  // The key is noted before the base class judges it, so a refused property still shows in the
  // log.
  bool SetProperty(uint32_t key, ByteReader& value) override {
    Log.push_back("property " + std::to_string(key));
    return DynamicObject::SetProperty(key, value);
  }
  void OnCreated() override {
    // The flag is read while the hook runs. A log entry of plain "created" thus proves that the
    // factory had not yet set kFlagCreated.
    Log.push_back(std::string("created") + ((flags & kFlagCreated) ? " (flag 20 already)" : ""));
    DynamicObject::OnCreated();
  }
  void OnNetStart() override {
    Log.push_back("net start");
    DynamicObject::OnNetStart();
  }
};

class Listener final : public CreationListener {
 public:
  explicit Listener(std::string name) : name(std::move(name)) {}
  void OnObjectCreated(DynamicObject*) override {
    Log.push_back("heard by " + name);
    // Leaving from inside the call tests that the walk over the listeners survives losing the
    // current one. The link is nulled so that a later call cannot remove it twice.
    if (removeSelf && link) {
      ListenerLink_Remove(link);
      link = nullptr;
    }
  }
  std::string name;
  ListenerLink* link = nullptr;
  bool removeSelf = false;
};

// A template's first word is the type less one: Dynamic(94) stores 93.
db::ObjectTemplateData Dynamic(uint16_t type) {
  db::ObjectTemplateData t;
  t.typeMinusOne = static_cast<uint16_t>(type - 1);
  t.lists = 0x107;
  t.dynamic = db::DynamicTemplate{};
  return t;
}

class FactoryTest : public objecttest::ObjectTest {
 protected:
  FactoryTest() {
    Log.clear();
    // The type table is global, so the whole of it is copied here and put back by the destructor.
    // Tests may then replace any constructor.
    saved = ObjectTypeTable;
    // The table is indexed by type less one, so type 94 sits at index 93. The cast makes the
    // lambda return GameObject* instead of Noting*.
    ObjectTypeTable[94 - 1] = [] { return static_cast<GameObject*>(new Noting); };
    PutTemplate(10, Dynamic(94));
  }
  // This runs before the base destructor, so the listeners' list is cleared while the world still
  // exists. The session globals are reset here because a test that opens a session leaves it open.
  ~FactoryTest() override {
    LinkList_Clear(own);
    ObjectTypeTable = saved;
    NetSessionActive = 0;
    NetOwnSlot = 1;
  }
  // Each object gets the position {100, 200, 300} and level index 4 unless the creation is
  // refused, so the tests can look for those values.
  GameObject* Create(int16_t id, const void* properties = nullptr, uint32_t mode = kCreateLocal,
                     ObjectHandle handle = NoObjectHandle) {
    const int16_t at[3] = {100, 200, 300};
    return ObjectFactory_Create(id, properties, at, nullptr, 4, mode, handle);
  }
  std::array<ObjectConstructor, kObjectTypeCount> saved;
  ObjectList own;
};

TEST_F(FactoryTest, TheTypeIsWord0PlusOneAndUnknownTemplatesMakeNothing) {
  GameObject* o = Create(10);
  ASSERT_NE(o, nullptr);
  EXPECT_NE(dynamic_cast<Noting*>(o), nullptr);
  EXPECT_EQ(o->position.z, 300);
  EXPECT_EQ(o->levelIndex, 4);
  EXPECT_EQ(o->templateId, 10);
  EXPECT_TRUE(o->flags & kFlagCreated);
  PutTemplate(11, Dynamic(95));  // word 0 of 94
  PutTemplate(12, Dynamic(8));   // a type without its class yet
  // Four ways to fail: a type word past what the table serves, a type without a constructor, an id
  // without a template and a negative id. The list check that follows shows that none of them left
  // an object behind.
  for (int16_t id : {11, 12, 13, -1}) EXPECT_EQ(Create(id), nullptr) << id;
  EXPECT_EQ(Owners(Objects().physical), std::vector<GameObject*>{o});
  const struct {
    uint16_t type;
    bool dynamic;
    bool mobile;
  } builtIn[] = {{1, false, false}, {3, true, false}, {4, true, false}, {5, true, false},
                 {6, true, false},  {7, true, true},  {33, true, true}, {56, true, false}};
  for (const auto& b : builtIn) {
    db::ObjectTemplateData t = b.dynamic ? Dynamic(b.type) : db::ObjectTemplateData{};
    t.typeMinusOne = static_cast<uint16_t>(b.type - 1);
    PutTemplate(20, t);
    GameObject* made = Create(20);
    ASSERT_NE(made, nullptr) << b.type;
    EXPECT_EQ(made->AsDynamic() != nullptr, b.dynamic) << b.type;
    // The first AsDynamic() guards the second call, since type 1 has no dynamic part and gives
    // null.
    EXPECT_EQ(made->AsDynamic() && made->AsDynamic()->AsMobileObject(), b.mobile) << b.type;
  }
  // Template 20 still holds the last row of the table, type 56, so this checks the class made for
  // that type.
  EXPECT_NE(dynamic_cast<TimedDynamicObject*>(Create(20)), nullptr);
}

class Exhausting final : public DynamicObject {
 public:
  // The DynamicObject base is complete when this throws, so the language runs the base destructor
  // and frees the memory. That destructor has to undo what the base constructor registered.
  Exhausting() { throw std::bad_alloc(); }
};

TEST_F(FactoryTest, OutOfMemoryInAConstructorFreesWhatWasMade) {
  ObjectTypeTable[94 - 1] = [] { return static_cast<GameObject*>(new Exhausting); };
  EXPECT_EQ(Create(10), nullptr);
  EXPECT_TRUE(Objects().physical.Empty());
  EXPECT_TRUE(Objects().currentUpdate->Empty());
  EXPECT_EQ(Objtable_Find(0x08FF0001u), nullptr);
}

TEST_F(FactoryTest, ARefusedPropertyDeletesTheObjectUnheard) {
  Listener listener("A");
  listener.link = CreationListener_Register(own, &listener);
  // Key 8 is accepted, 99 is refused and 9 is never reached. The log therefore stops at 99 and
  // goes straight to the deletion, with neither "created" nor "heard by A".
  const void* list = PropertyList({{8, db::PropertyU16(5)}, {99, db::PropertyU16(1)}, {9, db::PropertyU16(2)}});
  EXPECT_EQ(Create(10, list), nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"property 8", "property 99", "delete"}));
  EXPECT_TRUE(Objects().physical.Empty());
  Log.clear();
  // A value that runs past the list's block refuses too.
  std::vector<uint8_t> shortValue = {1, 0, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 1};
  // Keeping the block records its size, 13 bytes. The pointer word 9 means offset 8, where key 4
  // stands with one byte of value, too few for the property.
  Keep(shortValue);
  EXPECT_EQ(Create(10, shortValue.data()), nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"property 4", "delete"}));
  Log.clear();
  // A property pointer outside the block likewise.
  std::vector<uint8_t> outside = {1, 0, 0, 0, 0xF0, 0, 0, 0};
  // The pointer word 0xF0 means offset 239 in a block of 8 bytes. Not even the key can be read, so
  // no property is noted.
  Keep(outside);
  EXPECT_EQ(Create(10, outside.data()), nullptr);
  EXPECT_EQ(Log, std::vector<std::string>{"delete"});
}

TEST_F(FactoryTest, ATemplateShorterThanItsClassReadsMakesNothing) {
  std::vector<uint8_t> bytes = db::CreatureBlock({Dynamic(94)}).block;
  // The record is cut to 40 bytes. The object is constructed before the shortage is found, which
  // is why a "delete" is expected.
  bytes.resize(40);
  PutTemplateBytes(14, bytes);
  EXPECT_EQ(Create(14), nullptr);
  EXPECT_EQ(Log, std::vector<std::string>{"delete"});
  EXPECT_TRUE(Objects().physical.Empty());
}

TEST_F(FactoryTest, ListenersHearEveryNewObjectAndMayLeaveWhileCalled) {
  Listener a("A"), b("B");
  a.link = CreationListener_Register(own, &a);
  a.removeSelf = true;
  b.link = CreationListener_Register(own, &b);
  ASSERT_NE(Create(10), nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"created", "heard by A", "heard by B"}));
  Log.clear();
  ASSERT_NE(Create(10), nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"created", "heard by B"}));
  // Objects that are not dynamic are not announced.
  Log.clear();
  PutTemplate(15, db::ObjectTemplateData{});
  ASSERT_NE(Create(15), nullptr);
  EXPECT_TRUE(Log.empty());
}

TEST_F(FactoryTest, ThePlayerModeMarksTheHandleAndLocalChildrenInheritIt) {
  auto* parent = Create(10, nullptr, kCreatePlayer)->AsDynamic();
  EXPECT_TRUE(parent->handle & kHandlePlayerBit);
  DynamicObject* child = nullptr;
  parent->side = 7;
  // Side and rotation are set before the spawn because the child takes both from its parent at
  // that moment.
  parent->RotateY(0x1000);
  const ShortVector at{5, 6, 7};
  GameObject* made = parent->SpawnChild(&child, 10, &at);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(made, child);
  EXPECT_TRUE(child->handle & kHandlePlayerBit);
  EXPECT_EQ(child->parent, parent->handle);
  EXPECT_EQ(child->side, 7);
  EXPECT_EQ(child->position.x, 5);
  EXPECT_EQ(child->matrix.row[0].x, parent->matrix.row[0].x);
  EXPECT_EQ(child->dirtyMask & 0x6, 0x6);
  // Without a position the child stands at its parent.
  parent->SpawnChild(&child, 10, nullptr);
  EXPECT_EQ(child->position.z, parent->position.z);
  // A ghost never passes the bit on.
  parent->flags |= kFlagGhost;
  parent->SpawnChild(&child, 10, nullptr);
  EXPECT_FALSE(child->handle & kHandlePlayerBit);
  // A template that makes nothing gives null.
  EXPECT_EQ(parent->SpawnChild(&child, 99, nullptr), nullptr);
  // The out pointer still held the previous child, so this shows that a failed spawn overwrites it
  // with null.
  EXPECT_EQ(child, nullptr);
}

TEST_F(FactoryTest, AGhostTakesExactlyTheReceivedHandleOnce) {
  ASSERT_STATUS(Objtable_Init(3, 256), 0);
  // The parts do not overlap: 2 << 27, 40 << 16 and 9 make 0x10280009.
  const ObjectHandle received = 2u << 27 | 40u << 16 | 9u;
  GameObject* ghost = Create(10, nullptr, kCreateGhost, received);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->AsDynamic()->handle, received);
  EXPECT_EQ(Objtable_Find(received), ghost);
  EXPECT_TRUE(ghost->flags & kFlagGhost);
  EXPECT_EQ(Create(10, nullptr, kCreateGhost, received), nullptr);  // taken
  Log.clear();
  delete ghost;
  EXPECT_EQ(Create(10, nullptr, kCreateGhost, received), nullptr);  // deleted here
  // The single entry comes from deleting the ghost. Had the refused creation built an object
  // first, its deletion would have added a second one.
  EXPECT_EQ(Log, std::vector<std::string>{"delete"});               // nothing was constructed
}

TEST_F(FactoryTest, TheNetworkStartRunsOnlyInASession) {
  ASSERT_NE(Create(10), nullptr);
  EXPECT_EQ(Log, std::vector<std::string>{"created"});
  Log.clear();
  NetSessionActive = 1;
  NetIsHost = 1;
  GameObject* o = Create(10);
  // The first object was made before the session began and is not started afterwards, so there is
  // just one "net start".
  EXPECT_EQ(Log, (std::vector<std::string>{"created", "net start"}));
  EXPECT_EQ(o->dirtyMask, 0);  // a level object on the host
  NetIsHost = 0;
}

TEST_F(FactoryTest, TheCreatedFlagComesLastAndASecondSetupIsRefused) {
  GameObject* o = Create(10);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Log, std::vector<std::string>{"created"});
  // The object already carries kFlagCreated, so setup returns false. It must leave the object
  // alive, unlike a refusal inside ObjectFactory_Create.
  EXPECT_FALSE(ObjectFactory_Setup(o, 10, nullptr, nullptr, nullptr, -1, kCreateLocal, NoObjectHandle));
  EXPECT_EQ(Owners(Objects().physical), std::vector<GameObject*>{o});  // refused, not deleted
}

TEST_F(FactoryTest, AnOwnersObjectIsSetUpInPlaceAndLeftToItsOwnerWhenRefused) {
  Noting owned;
  const int16_t at[3] = {1, 2, 3};
  // Ghost mode is refused before anything is written: no hook runs and the position stays zero.
  // The same object can therefore still be set up below, after two refusals.
  EXPECT_FALSE(ObjectFactory_InitObject(&owned, 10, at, kCreateGhost));
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(owned.position.x, 0);
  EXPECT_FALSE(ObjectFactory_InitObject(&owned, 77, at, kCreateLocal));  // no template
  EXPECT_TRUE(ObjectFactory_InitObject(&owned, 10, at, kCreatePlayer));
  EXPECT_EQ(owned.position.z, 3);
  EXPECT_TRUE(owned.handle & kHandlePlayerBit);
  EXPECT_EQ(owned.levelIndex, -1);
  // This object lives on the stack, so a factory that deleted it on refusal would destroy it
  // twice.
  Noting refused;
  std::vector<uint8_t> bytes = db::CreatureBlock({Dynamic(94)}).block;
  bytes.resize(40);
  PutTemplateBytes(14, bytes);
  Log.clear();
  EXPECT_FALSE(ObjectFactory_InitObject(&refused, 14, at, kCreateLocal));
  EXPECT_TRUE(Log.empty());  // still alive: its owner deletes it
}

}  // namespace
