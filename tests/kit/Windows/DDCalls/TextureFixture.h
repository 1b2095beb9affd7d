// Graphic records for texture-cache and 3D-device tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/Texture.h"

namespace testsupport {

// Graphic records of one texture entry each, over a texture memory of their
// own. Every texture gets its own rows; the palette follows the entry.
class Graphics {
 public:
  Graphics() : memory_(kTextureRowBytes * 1024) { TextureMemory = {memory_.data(), uint32_t(memory_.size())}; }
  ~Graphics() {
    for (const auto& r : records_) {
      uint32_t handle;
      std::memcpy(&handle, r.data() + 4 + 24, 4);
      DDCalls_FreeTexture(handle);
    }
    TextureMemory = {nullptr, 0};
  }

  // A w x h texture whose texel (x, y) is texel(x, y); its palette maps index
  // i to colour(i) (8-bit) and 16-bit texels are colours themselves. The
  // palette word is the colour count n: a table of n colours in 32 light
  // levels and then plain holds 33 n entries.
  template <typename Texel>
  const uint8_t* Add(
      uint16_t w, uint16_t h, uint16_t flags, Texel texel,
      uint16_t (*colour)(uint32_t) = [](uint32_t i) { return uint16_t(i * 0x0821); }, uint16_t paletteWord = 0) {
    const uint32_t row = nextRow_;
    nextRow_ += std::max<uint32_t>(h, 1);
    const bool wide = flags & kTexture16Bit;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t v = texel(x, y);
        uint8_t* at = memory_.data() + size_t(row + y) * kTextureRowBytes + x * (wide ? 2 : 1);
        if (wide) {
          const uint16_t c = uint16_t(v);
          std::memcpy(at, &c, 2);
        } else {
          *at = uint8_t(v);
        }
      }
    }
    const uint32_t entries = std::max<uint32_t>(256, paletteWord <= 256 ? 33u * paletteWord : paletteWord);
    std::vector<uint8_t>& r = records_.emplace_back(32 + 2 * size_t(entries), 0);
    r[1] = 255;
    TextureEntry e{};
    e.flags = flags;
    e.paletteOffset = paletteWord;
    e.texels = row * kTextureRowBytes;
    e.palette = wide ? 0 : 32;
    e.width = w;
    e.height = h;
    std::memcpy(r.data() + 4, &e, sizeof e);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint16_t c = colour(i);
      std::memcpy(r.data() + 32 + 2 * i, &c, 2);
    }
    return r.data();
  }
  const uint8_t* Plain(uint16_t w, uint16_t h) {
    return Add(w, h, 0, [](uint32_t x, uint32_t y) { return (x + y) & 255; });
  }
  uint8_t* TexelAt(const uint8_t* record, uint32_t x, uint32_t y) {
    TextureEntry e;
    std::memcpy(&e, record + 4, sizeof e);
    return memory_.data() + e.texels + size_t(y) * kTextureRowBytes + x;
  }

 private:
  std::vector<uint8_t> memory_;
  std::deque<std::vector<uint8_t>> records_;
  uint32_t nextRow_ = 0;
};

}  // namespace testsupport
