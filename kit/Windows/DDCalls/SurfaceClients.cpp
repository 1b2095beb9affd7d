// Surface clients and the 5-5-5 converters.
#include <cstring>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"

namespace {

// Holds the clients in a singly linked list and converts 16-bit pixels using channel positions
// taken from the open display's masks. DDCalls_RestoreSurfaceClients sets those positions and the
// open flag before calling the clients, and DDCalls_ReleaseSurfaceClients resets them only after
// its calls, so callbacks can convert in both directions. Both functions of a client are called
// without a null test and must be present.
struct SurfaceClient {
  SurfaceClient* next;
  SurfaceClientFunction restore;
  SurfaceClientFunction release;
  void* argument;
};

constinit SurfaceClient* Clients = nullptr;
constinit bool DisplayOpen = false;
// Bit positions of the low bit of each 5-bit channel in the open layout.
constinit int RedAt = 10, GreenAt = 5, BlueAt = 0;

// The field's top five bits are used: mask 0xF800 gives 15 - 4 = 11, and the six-bit 0x07E0 gives
// 10 - 4 = 6.
int FiveBitPosition(uint32_t mask) { return static_cast<int>(FixMath_Log2(mask)) - 4; }

void StorePixel(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

Status DDCalls_AddSurfaceClient(SurfaceClientFunction restore, SurfaceClientFunction release, void* argument) {
  void* memory = nullptr;
  // A failed allocation returns before the list is touched.
  if (Status s = Memory_Alloc(&memory, sizeof(SurfaceClient))) return s;
  // Appended: clients are restored in the order they registered in.
  SurfaceClient** tail = &Clients;
  while (*tail) tail = &(*tail)->next;
  *tail = new (memory) SurfaceClient{nullptr, restore, release, argument};
  if (DisplayOpen) restore(argument);
  return nullptr;
}

void DDCalls_RemoveSurfaceClient(SurfaceClientFunction restore, SurfaceClientFunction release, void* argument) {
  // Walking the links rather than the nodes lets the head be unlinked like any other entry.
  for (SurfaceClient** link = &Clients; *link; link = &(*link)->next) {
    SurfaceClient* c = *link;
    if (c->restore == restore && c->release == release && c->argument == argument) {
      *link = c->next;
      Memory_Free(c);
      return;
    }
  }
}

void DDCalls_RestoreSurfaceClients(const platform::PixelMasks& masks) {
  RedAt = FiveBitPosition(masks.red);
  GreenAt = FiveBitPosition(masks.green);
  BlueAt = FiveBitPosition(masks.blue);
  DisplayOpen = true;
  for (SurfaceClient* c = Clients; c; c = c->next) c->restore(c->argument);
}

void DDCalls_ReleaseSurfaceClients() {
  // A second release in a row calls no client, so pixels already in 5-5-5 are not converted again.
  if (!DisplayOpen) return;
  for (SurfaceClient* c = Clients; c; c = c->next) c->release(c->argument);
  DisplayOpen = false;
  RedAt = 10;
  GreenAt = 5;
  BlueAt = 0;
}

bool DDCalls_DisplayIsOpen() { return DisplayOpen; }

void DDCalls_ConvertFrom555(void* pixels, int32_t count) {
  if (!DisplayOpen) return;
  auto* p = static_cast<uint8_t*>(pixels);
  // A negative count gives the reader zero bytes and the loop no turns.
  ByteReader in(pixels, count > 0 ? 2 * size_t(count) : 0, kDataCorrupt, "colours");
  for (int32_t i = 0; i < count; ++i, p += 2) {
    const uint32_t v = in.U16();
    StorePixel(p, (((v >> 10) & 31) << RedAt) | (((v >> 5) & 31) << GreenAt) | ((v & 31) << BlueAt));
  }
}

void DDCalls_ConvertTo555(void* pixels, int32_t count) {
  if (!DisplayOpen) return;
  auto* p = static_cast<uint8_t*>(pixels);
  ByteReader in(pixels, count > 0 ? 2 * size_t(count) : 0, kDataCorrupt, "colours");
  for (int32_t i = 0; i < count; ++i, p += 2) {
    const uint32_t v = in.U16();
    // Five bits a channel are kept, so a six-bit green loses its lowest bit: with positions 11, 6
    // and 0, 0xFFFF becomes 0x7FFF, which converts back to 0xFFDF.
    StorePixel(p, (((v >> RedAt) & 31) << 10) | (((v >> GreenAt) & 31) << 5) | ((v >> BlueAt) & 31));
  }
}
