/*
 * Packs an object's changed fields into a network record and applies such records to ghosts, the
 * local copies of objects other machines own. A record is a handle, a type word and a mask, then
 * the fields the mask names in a fixed order. WriteUpdate, FieldBytes and ObjectUpdate_Read each
 * spell out that layout, so a change to one must be made in all three. Reading checks the whole
 * length first, then the handle, owner and sequence, before it touches the ghost. The remaining
 * methods set up the dirty mask at net start, report destruction, ask for resends and move ghosts
 * between records.
 */
#include "game/objects/ObjectUpdate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "platform/File.h"

constinit MpScoreHooks MpScore_Hooks{};
constinit uint32_t StrangeUpdatesLogged = 0;

namespace {

constexpr StatusCode kRecordOverrun = 0x1103;

// Sign-extends a 9-bit field by moving its top bit to bit 15 and shifting back down: 0x1FF becomes
// -1, 0x100 becomes -256.
int32_t Field9(uint32_t w, int shift) {
  return static_cast<int32_t>(static_cast<int16_t>(((w >> shift) & 0x1FF) << 7)) >> 7;
}
int32_t Field10(uint32_t w, int shift) {
  return static_cast<int32_t>(static_cast<int16_t>(((w >> shift) & 0x3FF) << 6)) >> 6;
}

int32_t RootOf(uint64_t s) {
  if (s > 0xFFFFFFFFull) s = 0xFFFFFFFFull;
  const auto v = static_cast<uint32_t>(s);
  // A value with the top bit set would turn negative as int32, so the root of a quarter of it is
  // doubled: 2147483648 gives 2 * 23170 = 46340, just under the true root.
  if (v & 0x80000000u) return 2 * FixMath_Sqrt(static_cast<int32_t>(v >> 2));
  return FixMath_Sqrt(static_cast<int32_t>(v));
}

// The bytes of the fields a mask names, the class data's length word
// included; -1 when the class data's length lies past the payload.
int64_t FieldBytes(uint16_t mask, ByteReader at) {
  int64_t n = 0;
  if (mask & 0x1) n += 4;
  if (mask & 0x2) n += 4;
  if (mask & 0x4) n += 4;
  if (mask & 0x8) n += 4;
  if (mask & 0x10) n += 4;
  if ((mask & 0x20) && !(mask & 0x800)) n += 4;
  if ((mask & 0x40) && !(mask & 0x1000)) n += 4;
  if (mask & 0x80) n += 6;
  if (mask & 0x100) n += 2;
  if (mask & 0x2000) n += 2;
  if (mask & 0x4000) n += 2;
  if (mask & 0x200) {
    // The class data comes last and carries its own length, so that word must be inside the
    // payload before it can be counted.
    if (!at.Has(size_t(n) + 2)) return -1;
    at.Skip(size_t(n));
    n += 2 + at.U16();
  }
  return n;
}

void LogStrangeUpdate(const DynamicObject& o, uint32_t sequence) {
  if (StrangeUpdatesLogged >= kMaxStrangeUpdatesLogged) return;
  // Counted before the file is opened, so failed attempts use up the limit as well.
  ++StrangeUpdatesLogged;
  int error = 0;
  std::string mapped = platform::MapPath("c:\\bad_lode.txt");
  // Like debug.log, the file is appended to in the user's state folder,
  // which may not exist yet.
  std::error_code ec;
  if (!mapped.empty()) std::filesystem::create_directories(std::filesystem::path(mapped).parent_path(), ec);
  std::FILE* f = platform::OpenFile("c:\\bad_lode.txt", "a", &mapped, &error);
  if (!f) return;
  std::fprintf(f, "Strange error. Received update for real object.\n");
  std::fprintf(f, "  My netplay id is %d\n", static_cast<int>(NetOwnSlot.load()));
  std::fprintf(f, "  ghost ID %d\n", static_cast<int>(Handle_Owner(o.handle)));
  std::fprintf(f, "  wo ID    %d\n", static_cast<int>(Handle_Owner(o.handle)));
  std::fprintf(f, "  wo->type is: %d\n  letternum is %d\n  Read letter num %d.\n", o.templateId,
               static_cast<int>(o.updateSequence), static_cast<int>(sequence));
  std::fclose(f);
}

}  // namespace

// Stores three signed 9-bit parts under one shared shift, kept in the top 5 bits. The shift grows
// until the largest part is at most 255: 1000 goes to 500 and then 250, so the shift is 2, and
// unpacking gives 250 << 2 = 1000. Low bits shifted out are lost, so 1001 also comes back as 1000.
uint32_t PackedSpin_Pack(const IntVector& s) {
  int64_t largest = std::max({std::llabs(s.x), std::llabs(s.y), std::llabs(s.z)});
  uint32_t n = 0;
  while (largest > 255 && n < 31) {
    largest >>= 1;
    ++n;
  }
  // The shift rounds down, so -1023 with shift 2 gives -256, which is still the lowest value 9
  // bits hold.
  auto field = [n](int32_t v) { return static_cast<uint32_t>(v >> n) & 0x1FF; };
  return field(s.x) | field(s.y) << 9 | field(s.z) << 18 | n << 27;
}

IntVector PackedSpin_Unpack(uint32_t w) {
  const uint32_t n = w >> 27;
  auto up = [n](int32_t f) { return static_cast<int32_t>(static_cast<uint32_t>(f) << n); };
  return {up(Field9(w, 0)), up(Field9(w, 9)), up(Field9(w, 18))};
}

// Stores three signed 10-bit parts and a shift of 1 to 4 in the top two bits. The lowest bit is
// lost even for small speeds. For 3000 the shift is 3: 3000 >> 3 = 375 is stored, and 375 << 3
// gives 3000 back.
uint32_t PackedVelocity_Pack(const ShortVector& given) {
  ShortVector v = given;
  const int32_t largest0 = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  // Beyond 8183 the two scale bits cannot say it: scaled down, direction kept.
  if (largest0 > 8183) {
    v = {static_cast<int16_t>(v.x * 8183 / largest0), static_cast<int16_t>(v.y * 8183 / largest0),
         static_cast<int16_t>(v.z * 8183 / largest0)};
  }
  int32_t largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  uint32_t s = 1;
  largest >>= 0;
  // 1022 halves to 511, the highest value of a signed 10-bit field. 8183 reaches 1022 in three
  // halvings, giving the largest shift, 4; 8184 would need a fifth.
  while (largest > 1022) {
    largest >>= 1;
    ++s;
  }
  auto field = [s](int32_t c) { return static_cast<uint32_t>(c >> s) & 0x3FF; };
  // (s + 3) & 3 is s - 1, so shifts 1 to 4 are stored as 0 to 3; unpacking adds the 1 again.
  return field(v.x) | field(v.y) << 10 | field(v.z) << 20 | ((s + 3) & 3) << 30;
}

ShortVector PackedVelocity_Unpack(uint32_t w) {
  const uint32_t shift = 1 + (w >> 30);
  auto up = [shift](int32_t f) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(f) << shift));
  };
  return {up(Field10(w, 0)), up(Field10(w, 10)), up(Field10(w, 20))};
}

// Returns the bytes written, or -1 when the room runs out; the buffer may then hold part of a
// record and must not be sent.
int32_t DynamicObject::WriteUpdate(uint8_t* buffer, int32_t room) {
  if (room < 12) return -1;
  if (flags != 1) dirtyMask |= 0x1;
  // The controller no longer exists, so the object is set down and freed. This comes before the
  // mask is copied, so whatever it marks as changed goes out in this record.
  if ((flags & kFlagUnderControl) && !GameObject_FromHandle(controller)) {
    PlaceOnGround();
    TakeControl(false, NoObjectHandle, &savedFlags);
  }
  uint16_t mask = dirtyMask;
  // A held object sends its controller in place of its own angles, spin, velocity and position.
  // With no controller the field is left out, which the reader takes as none. Only the local copy
  // of the mask is trimmed.
  if (mask & 0x8) {
    if (controller == NoObjectHandle)
      mask &= ~0x8;
    else
      mask &= ~(0x10 | 0x20 | 0x40 | 0x80);
  }
  // A zero vector is sent as a mask bit alone, saving its four bytes.
  if ((mask & 0x40) && !velocity.x && !velocity.y && !velocity.z) mask |= 0x1000;
  if ((mask & 0x20) && !spin.x && !spin.y && !spin.z) mask |= 0x800;
  int32_t at = 0;
  auto fits = [&](int32_t n) { return room - at >= n; };
  auto u16 = [&](uint32_t v) {
    buffer[at++] = static_cast<uint8_t>(v);
    buffer[at++] = static_cast<uint8_t>(v >> 8);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u32(handle);
  // One word tells two kinds of object apart: below 0x4000 it is a level index, from there up a
  // template, so template 5 is sent as 0x4005.
  u16(levelIndex >= 0 ? static_cast<uint32_t>(levelIndex) : templateId + 0x4000u);
  u16(mask);
  if (mask & 0x1) {
    if (!fits(4)) return -1;
    u32(updateSequence);
  }
  if (mask & 0x2) {
    if (!fits(4)) return -1;
    u16(flags & 0xFFFF);
    buffer[at++] = static_cast<uint8_t>(lifeState);
    buffer[at++] = static_cast<uint8_t>(side);
  }
  if (mask & 0x4) {
    if (!fits(4)) return -1;
    u32(parent);
  }
  if (mask & 0x8) {
    if (!fits(4)) return -1;
    u32(controller);
  }
  if (mask & 0x10) {
    if (!fits(4)) return -1;
    u32(GetPackedAngles());
  }
  if ((mask & 0x20) && !(mask & 0x800)) {
    if (!fits(4)) return -1;
    u32(PackedSpin_Pack(spin));
  }
  if ((mask & 0x40) && !(mask & 0x1000)) {
    if (!fits(4)) return -1;
    u32(PackedVelocity_Pack(velocity));
  }
  if (mask & 0x80) {
    if (!fits(6)) return -1;
    u16(static_cast<uint16_t>(position.x));
    u16(static_cast<uint16_t>(position.y));
    u16(static_cast<uint16_t>(position.z));
  }
  if (mask & 0x100) {
    if (!fits(2)) return -1;
    u16(graphicId);
  }
  if (mask & 0x2000) {
    if (!fits(2)) return -1;
    u16(hitPoints);
  }
  if (mask & 0x4000) {
    if (!fits(2)) return -1;
    u16(maxHitPoints);
  }
  if (mask & 0x200) {
    if (!fits(8)) return -1;
    // The length is known only after the class data is written, so the data goes in two bytes
    // ahead and the length then fills the gap.
    const int16_t n = WriteNetExtra(buffer + at + 2, room - at - 2);
    if (n < 0) return -1;
    u16(static_cast<uint16_t>(n));
    at += n;
  }
  // Cleared only once the record is complete, so a -1 return leaves it set for the next attempt.
  // The other dirty bits are not cleared here.
  dirtyMask &= ~0x400;
  return at;
}

int32_t ObjectUpdate_Length(const uint8_t* payload, int32_t size) {
  if (size <= 0) return 0;
  ByteReader in(payload, static_cast<size_t>(size), kRecordOverrun, "Object update");
  // Too short for the 8-byte header: the rest counts as used, so a caller stepping through a
  // payload reaches its end.
  if (!in.Has(8)) return size;
  in.Skip(6);
  const int64_t fields = FieldBytes(in.U16(), in);
  if (fields < 0 || !in.Has(static_cast<size_t>(fields))) return size;
  return static_cast<int32_t>(8 + fields);
}

int32_t ObjectUpdate_Read(const uint8_t* payload, int32_t size, const SessionInfo& session) {
  if (size <= 0) return 0;
  ByteReader in(payload, static_cast<size_t>(size), kRecordOverrun, "Object update");
  if (!in.Has(8)) return size;
  const uint32_t h = in.U32();
  const uint16_t type = in.U16();
  const uint16_t mask = in.U16();
  const int64_t fields = FieldBytes(mask, in);
  // A record whose fields run past the payload is consumed whole, unread.
  if (fields < 0 || !in.Has(static_cast<size_t>(fields))) return size;
  const auto length = static_cast<int32_t>(8 + fields);
  const uint32_t owner = Handle_Owner(h);
  const bool wellFormed =
      owner >= 1 && owner < static_cast<uint32_t>(Objtable_OwnerCount()) && Handle_Slot(h) >= 1 && (h & 0xFFFF) != 0;
  if (!wellFormed) return length;
  // Peeks with a separate reader, because the log needs the number before the fields are read. A
  // record without one counts as sequence 1.
  const uint32_t sequence = (mask & 0x1) ? ByteReader(in.Here(), 4, kRecordOverrun, "Object update").U32() : 1;
  DynamicObject* o = GameObject_FromHandle(h);
  if (!o) {
    // Only the sender makes objects under its own owner number.
    if (owner != session.senderSlot || owner == NetOwnSlot) return length;
    // The record only brings the object into being; its fields are skipped, not applied.
    GameObject* made = nullptr;
    if (type < 0x4000) {
      made = World_Services.createLevelObject(type, h);
    } else {
      made = ObjectFactory_Create(static_cast<int16_t>(type - 0x4000), nullptr, nullptr, nullptr, -1, kCreateGhost, h);
    }
    if (!made) Net_SendMessage(kGameChannel, kNetMsgObjectResend, h);
    return length;
  }
  o->resendTime = GameClock.ticks + 200;
  if (!(o->flags & kFlagGhost)) {
    LogStrangeUpdate(*o, sequence);
    return length;
  }
  if (owner != session.senderSlot) return length;
  // Drops records older than the last one applied; one with an equal number is applied again.
  if (o->updateSequence > sequence) return length;
  Status s = Catch_Try([&] {
    // Taken before the flags are overwritten below, to notice when control begins or ends.
    const bool wasControlled = o->flags & kFlagUnderControl;
    if (mask & 0x1) in.Skip(4);
    o->updateSequence = sequence;
    // Copied both ways, so a record without the bit ends the smoke that UpdateGhost emits.
    if (mask & 0x400)
      o->dirtyMask |= 0x400;
    else
      o->dirtyMask &= ~0x400;
    if (mask & 0x2) {
      const uint16_t lowFlags = in.U16();
      const uint8_t life = in.U8();
      const uint8_t side = in.U8();
      // Only the low 16 flags travel; the upper half stays this machine's own. The two list flags
      // go through their setters so that the lists change along with the bits.
      const uint32_t changed = (o->flags ^ lowFlags) & 0xFFFF;
      if (changed & kFlagInDrawList) o->SetInDrawList(lowFlags & kFlagInDrawList);
      if (changed & kFlagInUpdateList) o->SetInUpdateList(lowFlags & kFlagInUpdateList);
      o->flags = (o->flags & 0xFFFF0000u) | lowFlags;
      if (side != o->side) {
        o->side = side;
        o->dirtyMask |= 0x2;
      }
      if (life != o->lifeState) o->SetLifeState(nullptr, NoObjectHandle, life);
    }
    // Here a missing field means none, not unchanged, unlike the fields further down.
    o->parent = (mask & 0x4) ? in.U32() : NoObjectHandle;
    o->controller = (mask & 0x8) ? in.U32() : NoObjectHandle;
    if (((o->flags & kFlagUnderControl) != 0) != wasControlled) {
      DynamicObject* holder = GameObject_FromHandle(o->controller);
      if (holder && !(holder->flags & kFlagGhost)) {
        // Held objects come with the held-object sets; until then a local
        // controller holds nothing and the drop is announced.
        if (!holder->GetHeldObjects()) {
          const NetCarrierArgs dropped{o->controller, o->handle};
          Net_SendMessage(kGameChannel, kNetMsgObjectDropped, reinterpret_cast<uintptr_t>(&dropped));
        } else {
          o->flags &= ~kFlagLiveTarget;
        }
      }
    }
    if (mask & 0x10) o->SetPackedAngles(in.U32());
    if (mask & 0x20) o->spin = (mask & 0x800) ? IntVector{0, 0, 0} : PackedSpin_Unpack(in.U32());
    if (mask & 0x40) o->velocity = (mask & 0x1000) ? ShortVector{0, 0, 0} : PackedVelocity_Unpack(in.U32());
    if (mask & 0x80) {
      // Braces fix the order of evaluation, so the three reads take x, y and z in turn.
      const ShortVector at{in.I16(), in.I16(), in.I16()};
      const ShortVector e{static_cast<int16_t>(at.x - o->position.x), static_cast<int16_t>(at.y - o->position.y),
                          static_cast<int16_t>(at.z - o->position.z)};
      const uint64_t e2 = uint64_t(int64_t(e.x) * e.x + int64_t(e.y) * e.y + int64_t(e.z) * e.z);
      // More than 128 units off, the ghost jumps to the position. Otherwise twice the error is
      // added to its velocity, so it glides there: an error of (50, 0, -20), about 53 long, adds
      // (100, 0, -40). This must follow the velocity field, which would overwrite the correction.
      if (RootOf(e2) > 128) {
        o->position = at;
      } else {
        o->AddVelocity({static_cast<int16_t>(2 * e.x), static_cast<int16_t>(2 * e.y), static_cast<int16_t>(2 * e.z)});
      }
    }
    if (mask & 0x100) {
      o->graphicId = in.U16();
      o->dirtyMask |= 0x100;
      o->ResolveGraphic();
    }
    if (mask & 0x2000) o->hitPoints = in.U16();
    if (mask & 0x4000) o->maxHitPoints = in.U16();
    if (mask & 0x200) {
      // The reader is not moved past the class data; nothing follows it, and the returned length
      // already counts it.
      const uint16_t n = in.U16();
      o->ReadNetExtra(in.Here(), n);
    }
  });
  if (s) Status_Release(s);  // cannot happen: the length was checked
  return length;
}

// Objects that are not from the level mark their position for sending. Level objects are kept by
// the host and killed on the other machines.
void DynamicObject::OnNetStart() {
  dirtyMask = 0;
  if (flags & kFlagGhost) return;
  if (levelIndex < 0) {
    dirtyMask |= 0x80;
  } else if (!NetIsHost) {
    Kill();
    // Set after Kill, so it replaces anything Kill marked. No field of the record belongs to this
    // bit.
    dirtyMask = 0x8000;
  }
}

void DynamicObject::OnNetStartOriented() {
  DynamicObject::OnNetStart();
  // Must follow the call, which assigns the whole mask. Ghosts get the bit as well.
  dirtyMask |= 0x10;
}

// Only the owner's machine announces the end, with a message chosen by life state; a state outside
// 0 to 4 sends none. The registry is told in every case.
void DynamicObject::OnDestroy() {
  if (NetSessionActive && !(flags & kFlagGhost)) {
    // Life state 2 has no message of its own.
    constexpr uint32_t kByLifeState[5] = {kNetMsgObjectDestroyed0, kNetMsgObjectDestroyed1, 0, kNetMsgObjectDestroyed3,
                                          kNetMsgObjectDestroyed4};
    if (lifeState >= 0 && lifeState < 5 && kByLifeState[lifeState])
      Net_SendMessage(kGameChannel, kByLifeState[lifeState], handle);
  }
  World_Services.markDestroyed(registryIndex, false);
}

void DynamicObject::RequestResend() {
  Net_SendMessage(kGameChannel, kNetMsgObjectResend, handle);
  resendTime = GameClock.ticks + 200;
}

void DynamicObject::UpdateGhost(uint32_t dt) {
  if (!(flags & kFlagFixed)) IntegrateMotion(dt, 8 + 16);
  if (dirtyMask & 0x400) EmitSmoke(dt);
  // The timer loses one per 32 of dt and stops at 0 instead of wrapping: dt 100 takes off 3, so a
  // timer of 2 becomes 0. A dt below 32 takes off nothing.
  const uint32_t t = dt >> 5;
  flashTimer = static_cast<uint16_t>(flashTimer > t ? flashTimer - t : 0);
}
