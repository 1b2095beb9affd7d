// The surface clients: resources whose colours live in the display's pixel
// format while a display is open and in 5-5-5 while none is.
#include <new>

#include "kit/Windows/DDCalls/DDCalls.h"

namespace {

// Keeps a circular doubly linked list of callback pairs and rewrites 16-bit pixels in place
// between 5-5-5 and the layout in DDCalls_ModuleShifts. Registering appends before the sentinel,
// so both walks run from the oldest client to the newest. The converters read the shifts when
// called, so these must describe the display's format by then.
struct SurfaceClient {
  SurfaceClientFunction restore;
  SurfaceClientFunction release;
  void* argument;
  SurfaceClient* next;
  SurfaceClient* previous;
};

// The list in registration order; its sentinel holds no functions.
constinit SurfaceClient Clients{nullptr, nullptr, nullptr, &Clients, &Clients};

}  // namespace

Status DDCalls_AddSurfaceClient(SurfaceClientFunction restore, SurfaceClientFunction release, void* argument) {
  auto* client = new (std::nothrow) SurfaceClient{restore, release, argument, &Clients, Clients.previous};
  if (!client) return &OutOfMemoryStatus;
  Clients.previous->next = client;
  Clients.previous = client;
  // With a display already open, the client is restored at once instead of waiting for the next
  // DDCalls_RestoreSurfaceClients.
  if (OpenDisplayCount > 0 && restore) restore(argument);
  return nullptr;
}

void DDCalls_RemoveSurfaceClient(SurfaceClientFunction restore, SurfaceClientFunction release, void* argument) {
  for (SurfaceClient* c = Clients.next; c != &Clients; c = c->next) {
    // One call removes one entry, so a client registered twice needs two removals.
    if (c->restore == restore && c->release == release && c->argument == argument) {
      c->previous->next = c->next;
      c->next->previous = c->previous;
      delete c;
      return;
    }
  }
}

void DDCalls_ReleaseSurfaceClients() {
  for (SurfaceClient* c = Clients.next; c != &Clients; c = c->next) {
    // The next link is read after the callback, so a callback must not remove its own client.
    if (c->release) c->release(c->argument);
  }
}

void DDCalls_RestoreSurfaceClients() {
  for (SurfaceClient* c = Clients.next; c != &Clients; c = c->next) {
    if (c->restore) c->restore(c->argument);
  }
}

void DDCalls_ConvertFrom555(uint16_t* pixels, uint32_t count) {
  const PixelChannelShifts& s = DDCalls_ModuleShifts;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    // With shifts 11, 6 and 0, 0x7FFF becomes 0xF800 + 0x07C0 + 0x1F = 0xFFDF.
    pixels[i] = static_cast<uint16_t>((((p >> 10) & 0x1F) << s.red) + (((p >> 5) & 0x1F) << s.green) +
                                      ((p & 0x1F) << s.blue));
  }
}

void DDCalls_ConvertTo555(uint16_t* pixels, uint32_t count) {
  const PixelChannelShifts& s = DDCalls_ModuleShifts;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    pixels[i] = static_cast<uint16_t>((((p >> s.red) & 0x1F) << 10) | (((p >> s.green) & 0x1F) << 5) |
                                      ((p >> s.blue) & 0x1F));
  }
}
