// The sort key under a Z buffer of an opaque textured primitive: every
// primitive with the same texture gets the same key, so that they run
// together. The key is built from a stable texture number, never from an
// address, so the order does not depend on where records were loaded.
#pragma once

#include <cstdint>

// Graphic record number and the texture index of the variant drawn.
inline uint32_t Texture_StableId(int32_t graphicId, uint8_t textureIndex) {
  return (static_cast<uint32_t>(graphicId) & 0x7FFFu) << 8 | textureIndex;
}

// Distinct textures get distinct keys, all above the depth-sorted range.
inline int32_t Texture_SortKey(uint32_t stableId) {
  return static_cast<int32_t>(0x40000000u + (stableId & 0x3FFFFFFFu));
}
