#include <cstring>
#include <new>
#include <vector>

#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

namespace {

// A chunk in memory: the link to the next chunk, then the chunk's bytes.
struct ShapeChunk {
  ShapeChunk* next;
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(ShapeChunk) % 8 == 0);

void FreeChain(ShapeChunk* chunk) {
  while (chunk) {
    ShapeChunk* next = chunk->next;
    Memory_Free(chunk);
    chunk = next;
  }
}

// Frees the chain being read unless the load completes.
struct ChainGuard {
  ShapeChunk* first = nullptr;
  ~ChainGuard() { FreeChain(first); }
};

// The byte length of a model from its header, without its name.
uint64_t ShapeLength(const uint8_t* shape) {
  const ByteReader header(shape, 32, kDataCorrupt, "Shape");
  const uint64_t draw = header.U16At(4);
  const uint64_t collision = shape[6];
  const uint64_t vertices = header.U16At(10);
  const uint32_t colours = header.U16At(12);
  const uint64_t normals = colours >= 2 ? (colours - 2) / 2 : 0;
  return 32 + 4 * collision + 6 * (vertices + normals) + 2 * draw;
}

constexpr uint8_t kShapeHasNoName = 0x40;

}  // namespace

ShapeResourceType::ShapeResourceType() : ModuleResourceType(ShapeResourceModule_Open, ShapeResourceModule_Close) {}

// Chunks until count shapes are read; shapes are numbered across chunks and
// start on multiples of 4 inside their chunk. Every shape and its name must
// end inside its chunk, and shapes are registered only once all are read.
void* ShapeResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  if (count < 0) Corrupt("Shape", "negative record count %d", count);
  ChainGuard chain;
  ShapeChunk* last = nullptr;
  std::vector<uint8_t*> shapes;
  shapes.reserve(static_cast<size_t>(count));
  while (static_cast<int32_t>(shapes.size()) < count) {
    const uint32_t header = ReadU32(file);
    const uint32_t bytes = header & 0xFFFF, k = header >> 16;
    if (bytes > File_BytesLeft(file)) Status_Throw(Status_MakeText(kFileReadFailed, "unexpected end of file"));
    if (k > static_cast<uint32_t>(count) - shapes.size()) {
      Corrupt("Shape", "a chunk holds %u shapes, more than the %zu left", k, count - shapes.size());
    }
    void* memory = nullptr;
    Status_Throw(Memory_Alloc(&memory, sizeof(ShapeChunk) + bytes));
    auto* chunk = new (memory) ShapeChunk{nullptr};
    (last ? last->next : chain.first) = chunk;
    last = chunk;
    uint8_t* data = chunk->Data();
    if (bytes) ReadBytes(file, data, bytes);
    uint64_t at = 0;
    for (uint32_t j = 0; j < k; ++j) {
      const size_t n = shapes.size();
      if (at + 32 > bytes) Corrupt("Shape", "shape %zu starts beyond its chunk of %u bytes", n, bytes);
      uint8_t* shape = data + at;
      at += ShapeLength(shape);
      if (at > bytes) Corrupt("Shape", "shape %zu runs beyond its chunk of %u bytes", n, bytes);
      if (!(shape[7] & kShapeHasNoName)) {
        const void* end = at < bytes ? std::memchr(data + at, 0, bytes - at) : nullptr;
        if (!end) Corrupt("Shape", "the name of shape %zu does not end inside its chunk", n);
        at = static_cast<uint64_t>(static_cast<const uint8_t*>(end) - data) + 1;
      }
      at = (at + 3) & ~uint64_t{3};
      shapes.push_back(shape);
    }
  }
  for (int32_t n = 0; n < count; ++n) SetRecord(selector, n, shapes[n]);
  ShapeChunk* first = chain.first;
  chain.first = nullptr;
  return first;
}

void ShapeResourceType::Free(void* block, int32_t) { FreeChain(static_cast<ShapeChunk*>(block)); }

DEFINE_MODULE(ShapeResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close})
