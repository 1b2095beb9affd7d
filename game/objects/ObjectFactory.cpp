/*
 * Turns a template id into a live game object. The record's first u16 picks a constructor from
 * ObjectTypeTable, the second is the graphic, and the rest goes to the object's LoadTemplate. The
 * creating entry points and the in-place ones share RunSetup, which fixes the order: mode and
 * handle, template, Initialise, OnCreated, listeners, net start, created flag. CreationListeners
 * is shared by every registration and hears of dynamic objects only, unless the setup is quiet.
 */
#include "game/objects/ObjectFactory.h"

#include <array>
#include <new>

#include "game/objects/DynamicObject.h"
#include "game/objects/MobileObject.h"
#include "game/objects/Particle.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

namespace {

// The template record as a reader over it and the rest of its block; false
// for an unknown id or a record of no kept block.
bool TemplateReader(int16_t id, ByteReader* out) {
  if (id < 0) return false;
  const void* record = Resource_Entry(ResourceTable::Creature, id);
  if (!record) return false;
  const RecordBlock where = GameResources_BlockOf(record);
  if (!where.block) return false;
  // The reader starts at the record but ends with the block, so a read may run on into what
  // follows the record, never past the block.
  const auto offset = static_cast<size_t>(static_cast<const uint8_t*>(record) - where.block);
  *out = ByteReader(where.block + offset, where.size - offset, kDataCorrupt, "Creature");
  return true;
}

// The sequence; refused objects are deleted only when the factory owns them.
bool RunSetup(GameObject* object, int16_t templateId, const void* levelRecord, const int16_t* position,
              const int16_t* angles, int16_t levelIndex, uint32_t mode, ObjectHandle handle, bool owned,
              bool quiet = false) {
  ByteReader record(nullptr, 0, kDataCorrupt, "Creature");
  // An object already flagged as created is turned away untouched, even an owned one; only the
  // later refusals delete.
  if (!object || (object->flags & kFlagCreated) || !TemplateReader(templateId, &record)) return false;
  auto refuse = [&] {
    if (owned) delete object;
    return false;
  };
  uint16_t graphic = 0;
  ByteReader data = record;
  // A record too short for its header throws inside the reader; the catch turns that into a
  // refusal. Bytes 0-1 are the type, 2-3 the graphic, and the data starts at 4.
  if (Status s = Catch_Try([&] {
        record.Skip(2);
        graphic = record.U16();
        data = record.Sub(record.Remaining());
      })) {
    Status_Release(s);
    return refuse();
  }
  DynamicObject* dyn = object->AsDynamic();
  // Done before the template loads, so that LoadTemplate, Initialise and the listeners already
  // find the handle in place.
  if (mode != kCreateLocal && dyn) ObjectFactory_ApplyMode(dyn, mode, handle);
  const PlaceParams params{position, angles, &graphic, levelIndex};
  if (Status s = Catch_Try([&] { object->LoadTemplate(params, data); })) {
    Status_Release(s);
    return refuse();
  }
  if (!object->Initialise(static_cast<uint16_t>(templateId), levelRecord)) return refuse();
  object->OnCreated();
  // Whatever the setup steps marked as changed is dropped, so the object starts with no pending
  // changes.
  object->dirtyMask = 0;
  if (dyn && !quiet) {
    // A listener may remove records, its own included, while it is called.
    ObjectList_WalkSafely(CreationListeners, [dyn](void* owner) {
      static_cast<CreationListener*>(static_cast<ListenerLink*>(owner)->listener)->OnObjectCreated(dyn);
    });
  }
  if (NetSessionActive && !quiet) object->OnNetStart();
  // Set last: listeners and OnNetStart still see the flag clear, and a refused object never
  // carries it.
  object->flags |= kFlagCreated;
  return true;
}

// Records still registered at exit are freed.
struct CreationListenerCleanup {
  constexpr CreationListenerCleanup() = default;
  ~CreationListenerCleanup() {
    while (ObjectListNode* n = CreationListeners.First()) ListenerLink_Remove(static_cast<ListenerLink*>(n->owner));
  }
};
constinit CreationListenerCleanup ExitCleanup;

}  // namespace

constinit ObjectList CreationListeners;

namespace {
// The object system's own classes; the kinds' rooms add theirs at start.
constexpr std::array<ObjectConstructor, kObjectTypeCount> BuiltInTypes() {
  // Types count from 1 and slots from 0, so type 56 sits in slot 55. Slots not filled here stay
  // null, which CreateByType refuses.
  std::array<ObjectConstructor, kObjectTypeCount> t{};
  t[1 - 1] = ObjectFactory_Make<GameObject>;
  for (int type = 3; type <= 6; ++type) t[type - 1] = ObjectFactory_Make<DynamicObject>;
  t[7 - 1] = t[33 - 1] = ObjectFactory_Make<MobileObject>;
  t[56 - 1] = ObjectFactory_Make<TimedDynamicObject>;
  return t;
}
}  // namespace

// Filled at compile time, so it is ready before any start-up code that adds constructors to it.
constinit std::array<ObjectConstructor, kObjectTypeCount> ObjectTypeTable = BuiltInTypes();

GameObject* ObjectFactory_CreateByType(uint32_t typeArgument) {
  // Only the low 16 bits count: a record holding 0xFFFF arrives as 0x10000, becomes 0 and is
  // refused.
  const uint32_t type = typeArgument & 0xFFFF;
  if (type < 1 || type > kObjectTypeCount || !ObjectTypeTable[type - 1]) return nullptr;
  try {
    return ObjectTypeTable[type - 1]();
  } catch (const std::bad_alloc&) {
    return nullptr;  // what the constructors made is already undone
  }
}

GameObject* ObjectFactory_Create(int16_t templateId, const void* levelRecord, const int16_t* position,
                                 const int16_t* angles, int16_t levelIndex, uint32_t mode, ObjectHandle handle) {
  ByteReader record(nullptr, 0, kDataCorrupt, "Creature");
  // The length is checked first because this U16 runs outside Catch_Try.
  if (!TemplateReader(templateId, &record) || !record.Has(2)) return nullptr;
  const uint32_t type = record.U16() + 1u;
  if (mode == kCreateGhost && !Objtable_CanPlaceAt(handle)) return nullptr;
  GameObject* object = ObjectFactory_CreateByType(type);
  if (!object) return nullptr;
  // Passed as owned, a refused object has already been deleted by RunSetup.
  if (!RunSetup(object, templateId, levelRecord, position, angles, levelIndex, mode, handle, true)) return nullptr;
  return object;
}

GameObject* ObjectFactory_CreateSample(int16_t templateId) {
  ByteReader record(nullptr, 0, kDataCorrupt, "Creature");
  if (!TemplateReader(templateId, &record) || !record.Has(2)) return nullptr;
  GameObject* object = ObjectFactory_CreateByType(record.U16() + 1u);
  if (!object) return nullptr;
  // No position, angles or level record, so the class's LoadTemplate and Initialise must accept
  // nulls. Local and quiet: no handle, listeners or net start.
  if (!RunSetup(object, templateId, nullptr, nullptr, nullptr, -1, kCreateLocal, NoObjectHandle, true, true))
    return nullptr;
  return object;
}

bool ObjectFactory_InitObject(GameObject* object, int16_t templateId, const int16_t* position, uint32_t mode) {
  // The other modes need a handle from the caller, and there is none to pass here.
  if (mode != kCreateLocal && mode != kCreatePlayer) return false;
  // Not owned: on failure the object stays the caller's to delete.
  return RunSetup(object, templateId, nullptr, position, nullptr, -1, mode, NoObjectHandle, false);
}

bool ObjectFactory_Setup(GameObject* object, int16_t templateId, const void* levelRecord, const int16_t* position,
                         const int16_t* angles, int16_t levelIndex, uint32_t mode, ObjectHandle handle) {
  return RunSetup(object, templateId, levelRecord, position, angles, levelIndex, mode, handle, true);
}

// Runs just the closing steps on an object loaded elsewhere; no listener is told and kFlagCreated
// is not set. After a null result the caller's pointer is dead.
GameObject* ObjectFactory_Initialise(GameObject* object, int16_t templateId, const void* levelRecord) {
  if (!object->Initialise(static_cast<uint16_t>(templateId), levelRecord)) {
    delete object;
    return nullptr;
  }
  object->OnCreated();
  object->dirtyMask = 0;
  return object;
}

void ObjectFactory_ApplyMode(DynamicObject* object, uint32_t mode, ObjectHandle handle) {
  // The player's handle argument is ignored; the object table works on the handle field itself.
  if (mode == kCreatePlayer)
    Objtable_MarkPlayer(&object->handle);
  else
    object->SetHandle(handle);
}

ListenerLink* CreationListener_Register(ObjectList& own, CreationListener* listener) {
  auto* link = new ListenerLink{{}, {}, listener};
  // One record hangs in two lists, and both nodes point back to it, so a walk of either list can
  // find it.
  link->listened.owner = link->own.owner = link;
  own.Append(&link->own);
  CreationListeners.Append(&link->listened);
  return link;
}

// The kinds' own modules are opened by the world beside this one.
DEFINE_MODULE(ObjectFactoryModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {ParticleModule_Open, ParticleModule_Close})
