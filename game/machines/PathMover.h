// The escort scene (type 78): the path mover takes the player's controls,
// moves two script actors along the level's routes while the camera rides
// with them, stages a strike with the staged strike object through the
// shared stage value, and ends the level. Its record is a level-data block
// of three path node ids: where actor A starts, where actor B heads last,
// and where B heads first.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"

class ScriptActor;

inline constexpr int32_t kPathMoverType = 78;

class PathMover final : public DynamicObject {
 public:
  // Listens for new objects from the start.
  PathMover();
  // Frees its listener records and the actors it made.
  ~PathMover() override;

  // Key 16: the record (three node ids) read once into the object; other
  // keys above 15 refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;
  void UpdateControlled(uint32_t dt, const void*) override { Update(dt); }
  bool AcceptPilot(const void*) override { return true; }

  // The actors while they exist (owned here, found by handle).
  ScriptActor* ActorA() const;
  ScriptActor* ActorB() const;

  // A new object under B's handle once the escort runs: both actors have
  // arrived and A looks at nothing.
  void OnObjectCreated(DynamicObject* object);

  bool hasRecord = false;
  uint32_t record[3] = {0, 0, 0};
  int32_t stateMs = 0;
  int32_t subMs = 0;
  uint32_t state = 0;
  ObjectHandle actorA = NoObjectHandle;
  ObjectHandle actorB = NoObjectHandle;
  ObjectHandle victim = NoObjectHandle;

 private:
  struct Listener final : CreationListener {
    explicit Listener(PathMover* mover) : mover(mover) {}
    void OnObjectCreated(DynamicObject* object) override { mover->OnObjectCreated(object); }
    PathMover* mover;
  };

  void Entry();
  void Exit();
  void Tick(int32_t ms);
  void SetUp();
  void TickVictims(int32_t ms);
  void StartEscort();
  void TickEscort(int32_t ms);
  void Effects(const DynamicObject& around);

  Listener listener{this};
  ObjectList listenerLinks;
  bool gone = false;
};
