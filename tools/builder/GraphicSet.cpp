/*
 * Packs the images of many graphic files into one texture memory and works out the records and
 * slot ranges that go with them. Files that can be loaded at the same time must not share memory
 * or slots, while files that exclude each other may, and the overlay tree and the variants decide
 * which is which. Graphics and palettes are collected per file first. Finish then checks them,
 * places the images, writes their offsets into the records and sets the ranges in the tree.
 * Section and RecordCount depend on what Finish leaves behind, so they come last.
 */
#include "GraphicSet.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace databuilder {

namespace {

// Width of the texture memory. Columns are counted in bytes, so a 16-bit texel takes two of them,
// and a place is addressed as row * 2048 + column.
constexpr uint32_t kRowBytes = 2048;
// Laid-out images keep a column pair and a row apart, so that no renderer
// reading one texel past an edge finds a neighbour's, and 16-bit images
// stay on even columns.
constexpr uint32_t kGapBytes = 2, kGapRows = 1;

// A leaf's place in the tree: at each level the group (null for the root's
// list) and the child taken.
struct Step {
  // Points into the caller's tree, so the node lists must not be rebuilt while paths are in use.
  const OverlayNode* group;
  size_t child;
  bool operator==(const Step&) const = default;
};
using Path = std::vector<Step>;

// Records the way from the root to each leaf, keyed by the leaf's id. The path is shared by the
// whole recursion: each level pushes its step and pops it again, so a leaf has to store a copy.
void WalkTree(const std::vector<OverlayNode>& children, const OverlayNode* group, Path& path,
              std::map<int, Path>& leaves) {
  for (size_t i = 0; i < children.size(); ++i) {
    path.push_back({group, i});
    const OverlayNode& node = children[i];
    if (node.kind == OverlayNode::kLeaf)
      leaves[node.id] = path;
    else
      WalkTree(node.children, &node, path, leaves);
    path.pop_back();
  }
}

// Searches depth first and returns null when no leaf has the id. The ids of groups are not
// compared.
OverlayNode* FindLeaf(std::vector<OverlayNode>& children, int id) {
  for (OverlayNode& node : children) {
    if (node.kind == OverlayNode::kLeaf) {
      if (node.id == id) return &node;
    } else if (OverlayNode* found = FindLeaf(node.children, id)) {
      return found;
    }
  }
  return nullptr;
}

// Two leaves load together unless they part in an exclusive group.
bool OverlaysTogether(const Path& a, const Path& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // Up to here the steps are equal, so both leaves lie in the same group and this is where they
    // part. Children 1 and 2 of an exclusive group exclude each other; a parting in the root's
    // list, where the group is null, does not.
    return !a[i].group || a[i].group->kind != OverlayNode::kExclusive;
  }
  // No step differs, so it is the same leaf: a file with itself, or two variants of one overlay.
  return true;
}

// One display variant and one language variant are chosen for all files.
bool VariantsTogether(const GraphicFile& a, const GraphicFile& b) {
  // The numbers count only when both files have the variant. Display 0 and display 1 exclude each
  // other, but display 0 goes with a file that has only a language.
  if ((a.variant & kDisplayVariant) && (b.variant & kDisplayVariant) && a.displayVariant != b.displayVariant)
    return false;
  if ((a.variant & kLanguageVariant) && (b.variant & kLanguageVariant) && a.languageVariant != b.languageVariant)
    return false;
  return true;
}

// The right and bottom edges are exclusive, so boxes that merely touch do not overlap. The x
// values are bytes, not texels.
struct Box {
  uint32_t x0, y0, x1, y1;
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

}  // namespace

// Calls the function row by row from the top, left to right, and stores one byte for each texel.
TexelImage TexelImage::Paletted(uint16_t width, uint16_t height, const std::function<uint8_t(int, int)>& texel) {
  TexelImage image{width, height, false, {}};
  image.bytes.reserve(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.bytes.push_back(texel(x, y));
  return image;
}

TexelImage TexelImage::Colours(uint16_t width, uint16_t height, const std::function<uint16_t(int, int)>& colour) {
  TexelImage image{width, height, true, {}};
  image.bytes.reserve(size_t(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint16_t c = colour(x, y);
      // Low byte first: 0x1234 is stored as 34 12.
      image.bytes.push_back(static_cast<uint8_t>(c));
      image.bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return image;
}

std::string Describe(const GraphicFile& file) {
  std::string s = "overlay " + std::to_string(file.id);
  if (file.variant & kDisplayVariant) s += " display " + std::to_string(file.displayVariant);
  if (file.variant & kLanguageVariant) s += " language " + std::to_string(file.languageVariant);
  return s;
}

// Both variants use the single entry. Its texel offset, width and height are written later by
// Finish.
GraphicData PalettedRecord(int32_t palette, uint16_t flags, uint16_t paletteWord) {
  GraphicData g;
  g.index[0] = g.index[1] = 0;
  g.entries = {{flags, paletteWord, 0, palette, 0, 0}};
  return g;
}

// The palette is -1, as the texels are colours themselves.
GraphicData ColourRecord(uint16_t flags) {
  GraphicData g;
  g.entries = {{flags, 0, 0, -1, 0, 0}};
  return g;
}

// The returned index counts within this file, from 0. Equal palettes are not merged. The call also
// makes the file known to the set, so Finish expects it in the tree even if it has no graphics.
int32_t GraphicSet::AddPalette(const GraphicFile& file, std::vector<uint16_t> colours) {
  auto& palettes = files_[file].palettes;
  palettes.push_back(std::move(colours));
  return static_cast<int32_t>(palettes.size() - 1);
}

void GraphicSet::Add(const GraphicFile& file, uint16_t id, GraphicData record, std::vector<TexelImage> images) {
  if (images.size() != record.entries.size())
    throw std::invalid_argument("Graphic " + std::to_string(id) + " of " + Describe(file) +
                                ": one image for each entry");
  // Ranges place records with a signed 16-bit slot base.
  if (id > 0x7FFF) throw std::invalid_argument("Graphic " + std::to_string(id) + " of " + Describe(file) + ": id");
  // The row limit matters to Finish: an image no wider than the memory fits at column 0 of some
  // free row, so the search for a place cannot fail.
  for (const TexelImage& image : images) {
    if (image.bytes.size() != size_t(image.RowBytes()) * image.height || image.RowBytes() > kRowBytes)
      throw std::invalid_argument("Graphic " + std::to_string(id) + " of " + Describe(file) + ": image size");
  }
  // An id already present keeps its first graphic, and the exception reports the second.
  auto [at, added] = files_[file].graphics.emplace(id, Graphic{std::move(record), std::move(images), std::nullopt});
  if (!added) throw std::invalid_argument("Graphic " + std::to_string(id) + " of " + Describe(file) + " added twice");
}

void GraphicSet::AddAt(const GraphicFile& file, uint16_t id, GraphicData record, TexelImage image, uint16_t x,
                       uint16_t y) {
  // The column is in bytes. An image of 8 bytes a row fits at column 2040 but not at 2041.
  // Overlaps are left to Finish, when all the images are known.
  if (x + image.RowBytes() > kRowBytes || (image.wide && (x & 1)))
    throw std::invalid_argument("Graphic " + std::to_string(id) + " of " + Describe(file) + ": column " +
                                std::to_string(x));
  Add(file, id, std::move(record), std::move(image));
  // Set after Add, so a duplicate id has thrown before the first graphic's place could be changed.
  files_[file].graphics[id].at = std::array<uint16_t, 2>{x, y};
}

// The steps depend on each other: the tree check makes the lookups of leaves valid, placing gives
// the boxes, the boxes give the texel offsets, and only then are the records copied for the
// sections.
void GraphicSet::Finish(PreloadData& preload) {
  std::map<int, Path> leaves;
  Path path;
  WalkTree(preload.root, nullptr, path, leaves);
  for (const auto& [file, content] : files_) {
    if (!leaves.count(file.id)) throw std::runtime_error(Describe(file) + " holds graphics but is not in the tree");
  }
  // True for a file with itself, so images of one file are kept apart too.
  const auto together = [&](const GraphicFile& a, const GraphicFile& b) {
    return VariantsTogether(a, b) && OverlaysTogether(leaves.at(a.id), leaves.at(b.id));
  };
  const auto name = [](const GraphicFile& file, uint16_t id) {
    return "Graphic " + std::to_string(id) + " of " + Describe(file);
  };

  // Ids: two files loaded together cannot fill the same slot.
  for (auto a = files_.begin(); a != files_.end(); ++a) {
    for (auto b = std::next(a); b != files_.end(); ++b) {
      if (!together(a->first, b->first)) continue;
      for (const auto& [id, g] : a->second.graphics) {
        if (b->second.graphics.count(id))
          throw std::runtime_error(name(a->first, id) + " and " + name(b->first, id) +
                                   " load together into the same slot");
      }
    }
  }

  // The images, hand-placed first, then the tallest first.
  struct Item {
    GraphicFile file;
    uint16_t id;
    // Index of the image and of the record entry that draws it.
    size_t entry;
    uint32_t width, height;
    bool fixed;
    Box box{};
  };
  std::vector<Item> items;
  for (const auto& [file, content] : files_) {
    for (const auto& [id, g] : content.graphics) {
      for (size_t k = 0; k < g.images.size(); ++k) {
        const TexelImage& image = g.images[k];
        Item item{file, id, k, image.RowBytes(), image.height, g.at.has_value()};
        if (g.at) item.box = {(*g.at)[0], (*g.at)[1], (*g.at)[0] + item.width, (*g.at)[1] + item.height};
        items.push_back(item);
      }
    }
  }
  // The heights are swapped between the two sides to sort them downwards: 16, 64, 32 becomes 64,
  // 32, 16. Equal heights keep the order of files and ids, which makes the layout repeatable.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return std::make_tuple(!a.fixed, b.height) < std::make_tuple(!b.fixed, a.height);
  });
  // Holds pointers into items, which must not grow or be sorted again from here on.
  std::vector<const Item*> placed;
  for (Item& item : items) {
    const bool empty = item.width == 0 || item.height == 0;
    if (item.fixed) {
      // Hand-placed images come first in the order, so this compares them only with each other.
      // They may touch, as no gap is asked of them.
      for (const Item* other : placed) {
        if (!empty && together(item.file, other->file) && item.box.Overlaps(other->box))
          throw std::runtime_error(name(item.file, item.id) + " and " + name(other->file, other->id) +
                                   " overlap in the texture memory and load together");
      }
      placed.push_back(&item);
      continue;
    }
    // An image without texels takes no room and gets offset 0. It is not added to the placed ones,
    // so it blocks nothing.
    if (empty) {
      item.box = {0, 0, 0, 0};
      continue;
    }
    // Candidate corners: the origin, and right of and below every image
    // already placed that loads with this one.
    std::vector<uint32_t> xs = {0}, ys = {0};
    std::vector<Box> near;
    for (const Item* other : placed) {
      if (!together(item.file, other->file)) continue;
      near.push_back(other->box);
      // Leaves the gap and rounds up to an even column: a right edge at 64 gives 66, one at 65
      // gives 68.
      xs.push_back((other->box.x1 + kGapBytes + 1) & ~1u);
      ys.push_back(other->box.y1 + kGapRows);
    }
    // Files that never load together may share a place (the levels' own
    // pictures): each place is tried and checked once.
    const auto corner = [](const Box& b) { return std::make_tuple(b.y0, b.x0, b.y1, b.x1); };
    std::sort(near.begin(), near.end(), [&](const Box& a, const Box& b) { return corner(a) < corner(b); });
    near.erase(
        std::unique(near.begin(), near.end(), [&](const Box& a, const Box& b) { return corner(a) == corner(b); }),
        near.end());
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    bool done = false;
    // Rows are tried before columns, so the image gets the topmost free corner and the leftmost
    // one in that row. The last row lies below every image in near, so column 0 is free there at
    // the latest.
    for (uint32_t y : ys) {
      for (uint32_t x : xs) {
        // The columns ascend, so the ones after this would not fit either. The gap itself may
        // reach past the end of the row.
        if (x + item.width > kRowBytes) break;
        // Both boxes are widened to the right and downwards, which keeps the gap whichever side
        // the neighbour is on. Beside an image that ends at column 64, column 64 is refused and 66
        // accepted.
        const Box padded{x, y, x + item.width + kGapBytes, y + item.height + kGapRows};
        const bool free = std::none_of(near.begin(), near.end(), [&](const Box& b) {
          return padded.Overlaps({b.x0, b.y0, b.x1 + kGapBytes, b.y1 + kGapRows});
        });
        if (free) {
          item.box = {x, y, x + item.width, y + item.height};
          done = true;
          break;
        }
      }
      if (done) break;
    }
    placed.push_back(&item);
  }

  uint32_t rows = 0;
  for (const Item& item : items) rows = std::max(rows, item.box.y1);
  // One row more than the lowest image edge: 256 used rows give 257 * 2048 = 526336 bytes. Without
  // used rows the size is 0.
  textureMemorySize_ = rows ? (rows + 1) * kRowBytes : 0;
  preload.textureMemorySize = textureMemorySize_;

  // Texels into the records.
  for (const Item& item : items) {
    TextureData& entry = files_.at(item.file).graphics.at(item.id).record.entries.at(item.entry);
    // A box at row 3, column 66 gives 3 * 2048 + 66 = 6210. Section splits this number again.
    entry.texels = item.box.y0 * kRowBytes + item.box.x0;
    const TexelImage& image = files_.at(item.file).graphics.at(item.id).images.at(item.entry);
    // In texels, unlike the item's width, which is in bytes.
    entry.width = image.width;
    entry.height = image.height;
  }

  // Records and ranges: from a file's lowest id to its highest, gaps filled
  // with empty records except at ids another file holds or an earlier file
  // fills (so two files loaded together never both place the same slot).
  std::map<uint16_t, int> holders;
  // Starts from the count already in preload, so it can grow here but not shrink.
  uint16_t slots = preload.slotCounts[kGraphic];
  for (const auto& [file, content] : files_) {
    for (const auto& [id, g] : content.graphics) {
      ++holders[id];
      slots = std::max<uint16_t>(slots, uint16_t(id + 1));
    }
  }
  preload.slotCounts[kGraphic] = slots;
  std::map<std::pair<int, int>, std::pair<size_t, std::vector<Range>>> leafRanges;
  // Files are visited in the order of the map, and the loop stops at the file itself. An earlier
  // file of another overlay counts when the id lies between its lowest and highest, even if it
  // does not hold the id.
  const auto filledEarlier = [&](const GraphicFile& file, uint32_t id) {
    for (const auto& [other, content] : files_) {
      if (!(other < file)) return false;
      // The variants of one overlay place the same ids.
      if (other.id != file.id && !content.graphics.empty() && content.graphics.begin()->first <= id &&
          id <= content.graphics.rbegin()->first)
        return true;
    }
    return false;
  };
  for (auto& [file, content] : files_) {
    // Cleared so that another Finish does not append to the records of the last one.
    content.records.clear();
    content.ranges.clear();
    if (content.graphics.empty()) continue;
    const uint16_t low = content.graphics.begin()->first, high = content.graphics.rbegin()->first;
    bool inRun = false;
    for (uint32_t id = low; id <= high; ++id) {
      const auto own = content.graphics.find(uint16_t(id));
      // A skipped id gets no record and ends the run, so the next one starts a new range.
      if (own == content.graphics.end() && (holders.count(uint16_t(id)) || filledEarlier(file, id))) {
        inRun = false;
        continue;
      }
      if (!inRun) {
        const auto first = static_cast<uint16_t>(content.records.size());
        // A record's slot is its index plus the base. With ids 10, 11 and 14 here and 12 and 13 in
        // another file, the ranges are {0, 10} and {2, 12}: record 2 lands in slot 14. If no file
        // covered 12 and 13, a single range {0, 10} would span five records.
        content.ranges.push_back({first, static_cast<int16_t>(int32_t(id) - first)});
        inRun = true;
      }
      // A copy, which has the right offsets and sizes only because the loop over the items has
      // already run.
      content.records.push_back(own != content.graphics.end() ? own->second.record : GraphicData{{255, 255}, {}});
    }
    // Every file of a variant kind of one overlay shares the leaf's ranges.
    const auto key = std::make_pair(file.id, file.variant);
    const auto value = std::make_pair(content.records.size(), content.ranges);
    const auto [at, added] = leafRanges.emplace(key, value);
    const auto same = [](const std::vector<Range>& a, const std::vector<Range>& b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Range& x, const Range& y) {
               return x.first == y.first && x.slotBase == y.slotBase;
             });
    };
    if (!added && (at->second.first != value.first || !same(at->second.second, value.second)))
      throw std::runtime_error(Describe(file) + "'s graphics place other ids than its other variants'");
    // The leaf exists, as the check at the start of Finish threw otherwise.
    FindLeaf(preload.root, file.id)
        ->Ranges(file.variant, kGraphic, static_cast<uint16_t>(content.records.size()), content.ranges);
  }
}

// Needs Finish first, since the records and offsets come from there. A file the set does not know
// throws std::out_of_range.
Bytes GraphicSet::Section(const GraphicFile& file) const {
  const FileGraphics& content = files_.at(file);
  std::vector<PixelSpan> spans;
  for (const auto& [id, g] : content.graphics) {
    for (size_t k = 0; k < g.images.size(); ++k) {
      const TexelImage& image = g.images[k];
      if (image.bytes.empty()) continue;
      const uint32_t texels = g.record.entries[k].texels;
      // Undoes the packing: 6210 gives column 66 and row 3.
      const auto x = static_cast<uint16_t>(texels % kRowBytes), y = static_cast<uint16_t>(texels / kRowBytes);
      spans.push_back(
          {x, y, static_cast<uint16_t>(x + image.RowBytes()), static_cast<uint16_t>(y + image.height), image.bytes});
    }
  }
  return GraphicSection(content.records, content.palettes, spans);
}

// Includes the empty records that fill gaps, so it can exceed the number of graphics added. It is
// 0 before Finish.
uint16_t GraphicSet::RecordCount(const GraphicFile& file) const {
  return static_cast<uint16_t>(files_.at(file).records.size());
}

// Returns null for an unknown file or id, and also for an id that Finish merely filled with an
// empty record. The texel offset is valid after Finish.
const GraphicData* GraphicSet::Record(const GraphicFile& file, uint16_t id) const {
  const auto f = files_.find(file);
  if (f == files_.end()) return nullptr;
  const auto g = f->second.graphics.find(id);
  return g == f->second.graphics.end() ? nullptr : &g->second.record;
}

// One image for each entry of the record, in the same order; null in the same cases as Record.
const std::vector<TexelImage>* GraphicSet::Images(const GraphicFile& file, uint16_t id) const {
  const auto f = files_.find(file);
  if (f == files_.end()) return nullptr;
  const auto g = f->second.graphics.find(id);
  return g == f->second.graphics.end() ? nullptr : &g->second.images;
}

}  // namespace databuilder
