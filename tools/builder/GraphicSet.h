// The Graphic records of a whole data set and the texture memory their
// images share. Each graphic is added by the file that carries it and its id
// (the slot the game asks for); Finish lays out the texels of every file at
// once, sizes the texture memory, gives each overlay leaf its Graphic ranges
// and refuses two graphics whose texels overlap in files that load together.
// Files that never load together (the levels of one exclusive group, the
// front end and the levels) may share texture memory.
//
//   GraphicSet graphics;
//   const GraphicFile kit{0};
//   const int32_t grey = graphics.AddPalette(kit, palette);
//   graphics.Add(kit, 233, PalettedRecord(grey), TexelImage::Paletted(4, 4, [](int, int) { return 7; }));
//   ... build the preload tree ...
//   graphics.Finish(preload);
//   files.push_back({0, kBase, 0, 0, {..., graphics.Section(kit), ...}});
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

// An image for the texture memory: width x height texels, one byte each
// (indices into the entry's palette) or, when wide, two (5-5-5 colours, low
// byte first), row after row.
struct TexelImage {
  uint16_t width = 0, height = 0;
  bool wide = false;
  Bytes bytes;

  uint32_t RowBytes() const { return uint32_t(width) * (wide ? 2 : 1); }
  static TexelImage Paletted(uint16_t width, uint16_t height, const std::function<uint8_t(int x, int y)>& texel);
  static TexelImage Colours(uint16_t width, uint16_t height, const std::function<uint16_t(int x, int y)>& colour);
};

// One overlay file: its id and its variants.
struct GraphicFile {
  int id = 0;
  int variant = kBase;
  int displayVariant = 0;
  int languageVariant = 0;
  auto operator<=>(const GraphicFile&) const = default;
};
std::string Describe(const GraphicFile& file);

// Records of one image: an 8-bit image through a palette of its file
// (colour-keyed, palette word 8, both variants drawing it), or a 16-bit one
// (variant 0 only). The layout fills in the texel offset and the size.
GraphicData PalettedRecord(int32_t palette, uint16_t flags = 0x0001, uint16_t paletteWord = 8);
GraphicData ColourRecord(uint16_t flags = 0x0002);

class GraphicSet {
 public:
  // A palette (5-5-5 colours) in the file's Graphic block; its index for the
  // entries of that file's records.
  int32_t AddPalette(const GraphicFile& file, std::vector<uint16_t> colours);
  // Graphic id of the file: record's entry k shows images[k]; its texels
  // and size come from the layout. An id (0 to 32767) is added once per
  // file.
  void Add(const GraphicFile& file, uint16_t id, GraphicData record, std::vector<TexelImage> images);
  void Add(const GraphicFile& file, uint16_t id, GraphicData record, TexelImage image) {
    Add(file, id, std::move(record), std::vector<TexelImage>{std::move(image)});
  }
  // The same at a place chosen by hand: byte column x, row y of the memory.
  // Finish refuses it where it overlaps another graphic loaded with it.
  void AddAt(const GraphicFile& file, uint16_t id, GraphicData record, TexelImage image, uint16_t x, uint16_t y);

  // Lays out every image (those placed by hand first, then the rest, the
  // tallest first, each at the lowest row and then the leftmost column
  // where it overlaps nothing loaded with it), sets the texture memory size,
  // the Graphic slot count and each leaf's Graphic ranges in preload (ids
  // held by other files are skipped, other gaps filled with empty records).
  // Throws std::runtime_error naming both graphics when two files that load
  // together hold the same id or overlapping texels, or when a file's
  // overlay is not in the tree.
  void Finish(PreloadData& preload);

  // After Finish: the file's Graphic section and record count.
  bool Has(const GraphicFile& file) const { return files_.count(file) != 0; }
  Bytes Section(const GraphicFile& file) const;
  uint16_t RecordCount(const GraphicFile& file) const;
  // Graphic id of the file as written (texels placed), and its images.
  const GraphicData* Record(const GraphicFile& file, uint16_t id) const;
  const std::vector<TexelImage>* Images(const GraphicFile& file, uint16_t id) const;
  uint32_t TextureMemorySize() const { return textureMemorySize_; }

 private:
  struct Graphic {
    GraphicData record;
    std::vector<TexelImage> images;
    std::optional<std::array<uint16_t, 2>> at;  // chosen by hand
  };
  struct FileGraphics {
    std::map<uint16_t, Graphic> graphics;
    std::vector<std::vector<uint16_t>> palettes;
    std::vector<GraphicData> records;  // from record 0, after Finish
    std::vector<Range> ranges;
  };
  std::map<GraphicFile, FileGraphics> files_;
  uint32_t textureMemorySize_ = 0;
};

}  // namespace databuilder
