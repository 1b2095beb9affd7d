// Making world objects: the factory turns a template's object type into a
// constructed object, and the creation sequence places it, reads its
// template, applies a level's properties, lets it finish its set-up, tells
// the creation listeners and starts it on the network.
#pragma once

#include <array>
#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/Objtable.h"
#include "kit/core/Module.h"

class GameObject;
class DynamicObject;

// Creation modes.
inline constexpr uint32_t kCreateLocal = 0;
inline constexpr uint32_t kCreatePlayer = 1;  // the handle gets the player bit
inline constexpr uint32_t kCreateGhost = 2;   // under the handle received

inline constexpr int kObjectTypeCount = 94;
using ObjectConstructor = GameObject* (*)();
// The constructor of each object type 1..94 at index type - 1; an empty
// entry makes nothing. The table starts with the object system's own
// classes; the rooms of the kinds of world object fill theirs at start
// (their _RegisterTypes, which the world calls).
extern std::array<ObjectConstructor, kObjectTypeCount> ObjectTypeTable;

// The maker a room puts into the table for one of its classes.
template <class T>
GameObject* ObjectFactory_Make() {
  return new T;
}

// The new object, or null: for an unknown template, a type outside 1..94 or
// without a class, a ghost handle that cannot be placed, or a refusal by
// the template or the level record's properties (the object is deleted).
GameObject* ObjectFactory_Create(int16_t templateId, const void* levelRecord, const int16_t* position,
                                 const int16_t* angles, int16_t levelIndex, uint32_t mode, ObjectHandle handle);
// A sample of the template (level index -1, mode 0) that no one hears of:
// no creation listener, no network start. The caller deletes it directly,
// so its end is not announced either. Null as for ObjectFactory_Create.
GameObject* ObjectFactory_CreateSample(int16_t templateId);
// A constructed object of the type, or null (type outside 1..94, no class,
// memory exhausted: what was made is freed).
GameObject* ObjectFactory_CreateByType(uint32_t type);
// Sets up an object its owner constructed (modes 0 and 1 only). A refused
// object is left to its owner, not deleted; false then.
bool ObjectFactory_InitObject(GameObject* object, int16_t templateId, const int16_t* position, uint32_t mode);
// The creation sequence; a refusal by the template or the properties
// deletes the object.
bool ObjectFactory_Setup(GameObject* object, int16_t templateId, const void* levelRecord, const int16_t* position,
                         const int16_t* angles, int16_t levelIndex, uint32_t mode, ObjectHandle handle);
// Applies the properties; the object, or null after deleting it.
GameObject* ObjectFactory_Initialise(GameObject* object, int16_t templateId, const void* levelRecord);
void ObjectFactory_ApplyMode(DynamicObject* object, uint32_t mode, ObjectHandle handle);

// Hears of every new dynamic object.
class CreationListener {
 public:
  virtual void OnObjectCreated(DynamicObject* object) = 0;

 protected:
  ~CreationListener() = default;
};

// The list every creation listener is registered in.
extern ObjectList CreationListeners;

// Registers the listener in the creation list, the record kept in own.
ListenerLink* CreationListener_Register(ObjectList& own, CreationListener* listener);

// Opens the memory module and the object classes' modules.
DECLARE_MODULE(ObjectFactoryModule);
