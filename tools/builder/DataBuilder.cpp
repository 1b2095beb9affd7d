// The byte writer, the overlay tree, the preload and overlay files and
// their plain sections.
#include "DataBuilder.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace databuilder {

ByteWriter& ByteWriter::U8(uint8_t v) {
  data_.push_back(v);
  return *this;
}

ByteWriter& ByteWriter::U16(uint16_t v) {
  data_.push_back(static_cast<uint8_t>(v));
  data_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

// Low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
ByteWriter& ByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::Append(const Bytes& bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return *this;
}

OverlayNode OverlayNode::Leaf(int8_t id) {
  OverlayNode node;
  node.kind = kLeaf;
  node.id = id;
  return node;
}

OverlayNode OverlayNode::Exclusive(std::vector<OverlayNode> children) {
  OverlayNode node;
  node.kind = kExclusive;
  node.children = std::move(children);
  return node;
}

OverlayNode OverlayNode::Inclusive(std::vector<OverlayNode> children) {
  OverlayNode node;
  node.kind = kInclusive;
  node.children = std::move(children);
  return node;
}

// The short form for records that fill consecutive slots: one range from record 0 on. The slot
// base is what is added to a record's index to reach its id.
OverlayNode& OverlayNode::Records(int variant, int type, uint16_t count, int16_t slotBase) {
  return Ranges(variant, type, count, {{0, slotBase}});
}

OverlayNode& OverlayNode::Ranges(int variant, int type, uint16_t count, std::vector<Range> ranges) {
  // at() throws on a variant or type out of range. A second call for the same pair replaces the
  // first one's count and ranges.
  TypeRanges& r = variants.at(variant).at(type);
  r.recordCount = count;
  r.ranges = std::move(ranges);
  return *this;
}

// Writes the tree depth first, children in place after their parent's count. No node stores its
// byte length, so a reader can find the next node only by walking this one in the same order.
Bytes EncodeOverlayNode(const OverlayNode& node) {
  ByteWriter w;
  w.I8(node.kind);
  if (node.kind == OverlayNode::kLeaf) {
    w.I8(node.id);
    for (const RangeSet& set : node.variants) {
      for (const TypeRanges& r : set) {
        w.U16(r.recordCount).U16(static_cast<uint16_t>(r.ranges.size()));
        for (const Range& range : r.ranges) w.U16(range.first).I16(range.slotBase);
      }
    }
  } else {
    // The count is one signed byte, so a group must keep to 127 children.
    w.I8(static_cast<int8_t>(node.children.size()));
    for (const OverlayNode& child : node.children) w.Append(EncodeOverlayNode(child));
  }
  return w.Data();
}

Bytes EncodePreload(const PreloadData& data) {
  ByteWriter w;
  w.I8(data.displayVariant).I8(data.languageVariant);
  for (uint16_t count : data.slotCounts) w.U16(count);
  w.U32(data.textureMemorySize);
  w.I8(data.overlayCount);
  // The root has no kind byte of its own: its child count stands here and the children follow.
  w.I8(static_cast<int8_t>(data.root.size()));
  for (const OverlayNode& child : data.root) w.Append(EncodeOverlayNode(child));
  return w.Data();
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state through the write, so this test catches
  // both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WritePreload(const std::filesystem::path& folder, const PreloadData& data) {
  WriteBytes(folder / "preload.dat", EncodePreload(data));
}

// The name keeps a backslash as its separator; OverlayFilePath turns it into a path for the disk.
// Id 47 as base gives overlay\47.ovl, and id 5 with display 1 and language 2 gives
// overlay\5d1l2.ovl.
std::string OverlayFileName(int id, int variant, int displayVariant, int languageVariant) {
  char name[64];
  switch (variant) {
    case kBase:
      std::snprintf(name, sizeof name, "overlay\\%d.ovl", id);
      break;
    case kDisplayVariant:
      std::snprintf(name, sizeof name, "overlay\\%dd%d.ovl", id, displayVariant);
      break;
    case kLanguageVariant:
      std::snprintf(name, sizeof name, "overlay\\%dl%d.ovl", id, languageVariant);
      break;
    default:
      std::snprintf(name, sizeof name, "overlay\\%dd%dl%d.ovl", id, displayVariant, languageVariant);
      break;
  }
  return name;
}

std::filesystem::path OverlayFilePath(const std::filesystem::path& folder, int id, int variant, int displayVariant,
                                      int languageVariant) {
  std::string name = OverlayFileName(id, variant, displayVariant, languageVariant);
  // On Linux a backslash is an ordinary character in a file name, so without this the file would
  // not land in the overlay folder.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return folder / name;
}

// Sections stand back to back with no table or separator, so their order is part of the format.
void WriteOverlayFile(const std::filesystem::path& path, const std::vector<Bytes>& sections) {
  ByteWriter w;
  for (const Bytes& section : sections) w.Append(section);
  WriteBytes(path, w.Data());
}

// The size word does not count its own four bytes: a block of 6 bytes makes a section of 10.
Bytes SizedSection(const Bytes& block) {
  ByteWriter w;
  w.U32(static_cast<uint32_t>(block.size())).Append(block);
  return w.Data();
}

// Strings are told apart only by their closing zero byte, and their number is not stored. "Ridge
// Camp" alone gives size 11 and a section of 15 bytes.
Bytes TextSection(const std::vector<std::string>& strings) {
  Bytes block;
  for (const std::string& s : strings) {
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
  }
  return SizedSection(block);
}

Bytes WordSection(const std::vector<uint32_t>& words) {
  ByteWriter w;
  for (uint32_t word : words) w.U32(word);
  return SizedSection(w.Data());
}

// The fixups are the places in the block whose words hold block offsets; the entries are where the
// records start. Only the fixups are preceded by a count, so a reader has to know the number of
// entries beforehand.
Bytes RelocatableSection(const RelocatableBlock& block) {
  ByteWriter w;
  w.U32(static_cast<uint32_t>(block.block.size())).Append(block.block);
  w.U32(static_cast<uint32_t>(block.fixups.size()));
  for (uint32_t offset : block.fixups) w.U32(offset);
  for (uint32_t entry : block.entries) w.U32(entry);
  return w.Data();
}

}  // namespace databuilder
