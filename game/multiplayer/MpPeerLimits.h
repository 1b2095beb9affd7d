// What each peer of a session may make on this machine through its
// messages. Every copy a message makes counts against the player slot that
// sent it, and every machine keeps its own count, so that a hostile player
// fills neither the host nor the other clients with objects:
//   - a player's vehicle (its handle has the player bit): one a slot. Its
//     owner drives one vehicle at a time (a respawn makes a new one), so a
//     new vehicle replaces the one standing, at most kPeerVehicleReplacements in a row and one more
//     every two seconds; a vehicle past that is refused.
//   - level objects: the host's alone (a client kills its own at the start
//     of a session), one copy of each level index.
//   - other objects made from templates (shots, mines, creatures, items):
//     kPeerObjects standing at once from a client, the size an owner's
//     table starts with; the host runs the level's creatures and machines
//     and may fill its whole table.
//   - creations of every kind: kPeerCreationBurst at once, then
//     kPeerCreationsPerSecond (the host's first round sends all its objects
//     in a few packets).
//   - effects, explosions and drop beams (messages 19, 23, 24, 25):
//     kPeerEffectBurst at once, then kPeerEffectsPerSecond.
// A message past a cap is dropped, counted and never applied. A peer with
// more than kPeerRefusalsToDrop refused objects within
// kPeerRefusalWindowTicks keeps sending them: the host drops it from the
// session. Effects past their rate are only dropped: a heavy fight's
// sparks may go past it, and a spark the less is no harm.
#pragma once

#include <cstdint>

#include "game/objects/Objtable.h"

class DynamicObject;

inline constexpr uint32_t kPeerVehicles = 1;
inline constexpr uint32_t kPeerVehicleReplacements = 2;
inline constexpr uint32_t kPeerObjects = 256;
inline constexpr uint32_t kHostObjects = kObjtableMaxSlots - 1;
inline constexpr uint32_t kPeerCreationBurst = 256;
inline constexpr uint32_t kPeerCreationsPerSecond = 64;
inline constexpr uint32_t kPeerEffectBurst = 128;
inline constexpr uint32_t kPeerEffectsPerSecond = 128;
inline constexpr uint32_t kPeerRefusalsToDrop = 256;
inline constexpr uint32_t kPeerRefusalWindowTicks = 250;  // 5 s of the game clock

// The kinds of thing a message makes.
enum class PeerMade : uint8_t { Vehicle, LevelObject, Object, Effect };

// Every slot's counts start again (a new session, or a slot taken by a new
// player).
void PeerLimits_Reset();
void PeerLimits_ResetSlot(uint32_t slot);

// Before a record of message 1 makes a copy under the handle: whether the
// slot may make one of that kind (type word: below 0x4000 a level index,
// else the template id + 0x4000) at the game clock's tick. A refusal is
// counted.
bool PeerLimits_MayCreate(uint32_t slot, bool fromHost, ObjectHandle handle, uint16_t type, uint32_t now);
// After the record made the object: counts it; a player's vehicle replaces
// the slot's standing one (killed here) or, past the replacements, is
// killed itself and counted as refused. False when the new object went.
bool PeerLimits_Made(uint32_t slot, DynamicObject* object, uint32_t now);
// Messages 19, 23, 24 and 25: whether the slot may make one more effect.
bool PeerLimits_MayMakeEffect(uint32_t slot, uint32_t now);

// Refusals of the slot since its last reset, and whether it has refused so
// many within the window that it should go (the host, once it is bad,
// drops it from the session through the transport).
uint32_t PeerLimits_Refused(uint32_t slot);
bool PeerLimits_IsBad(uint32_t slot);
