// The texture cache: textures are packed, each with a one-texel border,
// into 256 x 256 pages in texture memory. A texture is placed on its first
// use after it was absent; when no page has room the least valuable
// textures of the best page go. A page's score is the free space weighed
// 65535 plus each resident texture's area weighed by its staleness.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/Texture.h"

std::vector<TexturePage*> DDCalls_TexturePages;

namespace {

// 4294901760, which still fits 32 bits. Scores start here and lose area times (65535 - staleness)
// for each resident, so the sum cannot pass below zero while areas total less than 65536.
constexpr uint32_t kWholePageScore = 65535u * 65536u;
// A page holds at most this many textures.
constexpr size_t kMostPerPage = 1000;
// CreateTexturePage gives these slots the palette indices 1 to 254, so index 0 stays free for the
// colour key.
constexpr uint32_t kPaletteSlots = 254;
constexpr uint32_t kVideoTexture = platform::kCapsTexture | platform::kCapsVideoMemory;

constinit const StaticStatus TooLargeStatus{kDDCallsTextureTooLarge};

// Every record ever made, in order of creation, by handle.
std::vector<TextureCacheRecord*>& Records() {
  // Allocated on first call and never deleted, so the records stay reachable while other static
  // objects are destroyed at exit.
  static auto* records = new std::vector<TextureCacheRecord*>;
  return *records;
}
std::map<uint32_t, TextureCacheRecord*>& ByHandle() {
  static auto* handles = new std::map<uint32_t, TextureCacheRecord*>;
  return *handles;
}
// Starts at 1, so a zero cache word in a graphic finds no record.
constinit uint32_t NextHandle = 1;

#define DDCALLS_STATUS(result) DDCalls_MakeStatus((result), __FILE__, __LINE__)

// The edges are inclusive and take in the border, so a 62 x 30 texture, 64 x 32 with its border,
// counts 63 * 31 = 1953. Placing, evicting and ageing must all use this same measure or the page
// scores drift.
uint32_t Area(const TextureCacheRecord& r) { return uint32_t(r.right - r.left) * uint32_t(r.bottom - r.top); }

bool Palettised() { return DDCalls_TextureFormat.format.pixelFlags & platform::kPfPaletteIndexed8; }

TextureEntry EntryOf(const TextureCacheRecord& r) { return GraphicRecord{r.graphic}.Entry(r.index); }

uint16_t ColourOf(const TexelSource& s, uint32_t texel) {
  uint16_t v = 0;
  // Texel values beyond the colour table take its last colour, and without a table the result is
  // 0. The bytes are copied because the table need not be aligned.
  if (s.colours && s.colourCount) std::memcpy(&v, s.colours + 2 * size_t(std::min(texel, s.colourCount - 1)), 2);
  if (s.flags & kTextureTranslucent) v = static_cast<uint16_t>(v << 1);
  return v;
}

// The palette entry of a colour: its channels' top five bits at the top of
// the red, green and blue bytes; black becomes blue 8, never colour 0.
uint32_t PaletteKey(uint16_t value) {
  if (value == 0) return 0x80000;
  const uint32_t r = (value >> DDCalls_ModuleShifts.red) & 31, g = (value >> DDCalls_ModuleShifts.green) & 31,
                 b = (value >> DDCalls_ModuleShifts.blue) & 31;
  // Red 31, green 0, blue 1 gives 0xF8 | 0x80000 = 0x800F8. Colours that differ only in bits below
  // the top five share one key, and so one palette entry.
  return (r << 3) | (g << 11) | (b << 19);
}

uint32_t EntryValue(const TexturePage& page, uint32_t index) {
  uint32_t v;
  std::memcpy(&v, &page.paletteEntries[index], 4);
  return v;
}

// The texel values an 8-bit texture uses, once; index 0 left out when it
// is the colour key.
void FindColours(TextureCacheRecord& r) {
  // The list is kept for the life of the record: the references counted at placement are dropped
  // later by walking the same list.
  if (r.coloursFound) return;
  const TexelSource s = DDCalls_TexelSourceOf(r.graphic, r.index);
  bool used[256] = {};
  if (s.texels && !(s.flags & kTexture16Bit)) {
    for (uint32_t y = 0; y < s.height; ++y) {
      // Source rows lie kTextureRowBytes apart whatever the width of the texture.
      for (uint32_t x = 0; x < s.width; ++x) used[s.texels[size_t(y) * kTextureRowBytes + x]] = true;
    }
  }
  if (s.flags & kTextureColourKey) used[0] = false;
  r.usedColours.clear();
  for (uint32_t i = 0; i < 256; ++i) {
    if (used[i]) r.usedColours.push_back(static_cast<uint8_t>(i));
  }
  r.coloursFound = true;
}

// How many page palette entries the texture needs at least.
uint32_t DistinctKeys(TextureCacheRecord& r) {
  FindColours(r);
  const TexelSource s = DDCalls_TexelSourceOf(r.graphic, r.index);
  std::vector<uint32_t> keys;
  for (const uint8_t i : r.usedColours) keys.push_back(PaletteKey(ColourOf(s, i)));
  // std::unique drops only neighbouring duplicates, so the keys must be sorted first.
  std::sort(keys.begin(), keys.end());
  return static_cast<uint32_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

// Compacts the first 254 slots: referenced slots to the front in their
// order, the free indices after them in the reverse of the order met.
void CompactSlots(TexturePage& page) {
  // With indices 1, 2, 3, 4 and references 1, 0, 2, 0 the slots become 1, 3, 4, 2. This is where
  // entries left by evicted textures or failed placements become free again.
  TexturePaletteSlot kept[kPaletteSlots];
  uint16_t free[kPaletteSlots];
  uint32_t used = 0, freeCount = 0;
  for (uint32_t i = 0; i < kPaletteSlots; ++i) {
    if (page.slots[i].references) {
      kept[used++] = page.slots[i];
    } else {
      free[freeCount++] = page.slots[i].index;
    }
  }
  for (uint32_t i = 0; i < used; ++i) page.slots[i] = kept[i];
  for (uint32_t i = 0; i < freeCount; ++i) page.slots[used + i] = {free[freeCount - 1 - i], 0};
  // slotMap is the inverse of slots, from palette index to slot position, and must be rebuilt
  // whenever slots move.
  for (uint32_t i = 0; i < kPaletteSlots; ++i) page.slotMap[page.slots[i].index] = static_cast<uint8_t>(i);
  page.usedSlots = used;
}

// Merges the texture's colours into the page's palette; false when the
// palette has no room left.
bool MergeColours(TextureCacheRecord& r, TexturePage& page) {
  // Must come first: the search below needs the used slots packed at the front, and room is judged
  // by usedSlots alone.
  CompactSlots(page);
  FindColours(r);
  const TexelSource s = DDCalls_TexelSourceOf(r.graphic, r.index);
  // The colour key goes to entry 0, which no slot hands out, so it needs no reference.
  if (s.flags & kTextureColourKey) r.colourMap[0] = 0;
  for (const uint8_t i : r.usedColours) {
    const uint32_t key = PaletteKey(ColourOf(s, i));
    // The used slots stay in ascending order of their palette entries.
    TexturePaletteSlot* begin = page.slots;
    TexturePaletteSlot* end = page.slots + page.usedSlots;
    TexturePaletteSlot* at = std::lower_bound(begin, end, key, [&page](const TexturePaletteSlot& slot, uint32_t k) {
      return EntryValue(page, slot.index) < k;
    });
    if (at != end && EntryValue(page, at->index) == key) {
      r.colourMap[i] = static_cast<uint8_t>(at->index);
      continue;
    }
    // Entries added so far keep no references, so the next CompactSlots takes them back and
    // nothing has to be undone here.
    if (page.usedSlots == kPaletteSlots) return false;
    // The first free slot supplies the index. It is read before the shift below overwrites that
    // slot.
    const uint16_t index = page.slots[page.usedSlots].index;
    std::memcpy(&page.paletteEntries[index], &key, 4);
    const uint32_t position = static_cast<uint32_t>(at - begin);
    // Only the slots move to keep the order; palette indices stay put, so the colour maps of
    // textures already resident remain valid.
    for (uint32_t k = page.usedSlots; k > position; --k) {
      page.slots[k] = page.slots[k - 1];
      page.slotMap[page.slots[k].index] = static_cast<uint8_t>(k);
    }
    // References stay at 0 until DDCalls_PlaceTexture has found room for the texture.
    page.slots[position] = {index, 0};
    page.slotMap[index] = static_cast<uint8_t>(position);
    ++page.usedSlots;
    r.colourMap[i] = static_cast<uint8_t>(index);
  }
  return true;
}

void DropColourReferences(TextureCacheRecord& r, TexturePage& page) {
  for (const uint8_t i : r.usedColours) {
    // Goes through slotMap because later merges may have moved the slot since placement. Two texel
    // values sharing an entry were counted twice, so they are dropped twice.
    TexturePaletteSlot& slot = page.slots[page.slotMap[r.colourMap[i]]];
    if (slot.references) --slot.references;
  }
}

// Staleness for a record just used: lowered, and every record ages when
// it reaches 0.
void UpdateStaleness(TextureCacheRecord& r) {
  // A page's score contains area times staleness for each resident, so the old weight must come
  // off before staleness changes and the new one go on after. Records without a page touch no
  // score.
  const auto adjust = [](TextureCacheRecord& x, bool add) {
    if (!x.page) return;
    const uint32_t weight = Area(x) * x.staleness;
    x.page->score = add ? x.page->score + weight : x.page->score - weight;
  };
  adjust(r, false);
  // A new record falls from 65535 to 16383 on its first use, then to 12288 on the next; from 256
  // down it loses 1 a time. It never starts at 0 here, because reaching 0 ages all records at
  // once.
  r.staleness = r.staleness <= 256 ? r.staleness - 1 : std::min<uint32_t>(r.staleness - r.staleness / 4, 16383);
  adjust(r, true);
  if (r.staleness != 0) return;
  for (TextureCacheRecord* x : Records()) {
    adjust(*x, false);
    // Halves the distance to 65535: 0 becomes 32768 and 16383 becomes 40959. No record overtakes
    // another, and the one just used is aged too.
    x->staleness = 65535 - (65535 - x->staleness) / 2;
    adjust(*x, true);
  }
}

TexturePage* BestPage() {
  TexturePage* best = nullptr;
  for (TexturePage* page : DDCalls_TexturePages) {
    // On equal scores the earlier page wins.
    if (!best || page->score > best->score) best = page;
  }
  return best;
}

void ReleasePage(TexturePage* page) {
  // Also called for a page whose creation stopped halfway, so members may still be null. The
  // caller must already have evicted the residents and taken the page off the list.
  if (page->palette) page->palette->Release();
  if (page->videoTexture) page->videoTexture->Release();
  delete page->videoSurface;
  if (page->systemTexture) page->systemTexture->Release();
  delete page->systemSurface;
  delete page;
}

}  // namespace

TextureCacheRecord* DDCalls_TextureRecord(uint32_t handle) {
  const auto it = ByHandle().find(handle);
  return it == ByHandle().end() ? nullptr : it->second;
}

uint32_t DDCalls_TextureCount() { return static_cast<uint32_t>(Records().size()); }

bool DDCalls_PlaceTexture(TextureCacheRecord* record, TexturePage* page, uint32_t width, uint32_t height) {
  // 254 texels and a border on both sides fill the 256 of a page exactly.
  if (width > 254 || height > 254) return false;
  if (page->resident.size() >= kMostPerPage) return false;
  if (page->palette && !MergeColours(*record, *page)) return false;
  // A provisional rectangle at the origin that only carries the size into the packing; a width of
  // 62 gives right 63, which the loop below reads back as 64 columns.
  record->left = 0;
  record->top = 0;
  record->bottom = static_cast<uint8_t>(height + 1);
  record->right = static_cast<uint8_t>(width + 1);
  // Tallest first; a later record of equal height goes after the earlier.
  auto& list = page->resident;
  const auto before = std::find_if(
      list.begin(), list.end(), [&](const TextureCacheRecord* r) { return uint32_t(r->bottom - r->top) < height + 1; });
  // Kept as a position because the insertion invalidates the iterator, and a failed packing must
  // remove the record again.
  const size_t at = static_cast<size_t>(before - list.begin());
  list.insert(before, record);

  // Repack the whole page from scratch, in list order.
  struct Placed {
    uint32_t x, y, w, h;
  };
  // Static to keep this large array off the stack, so the function must not be entered twice at
  // once. placed[k] belongs to list[k].
  static Placed placed[kMostPerPage + 1];
  uint32_t freeCount[256];
  std::fill(std::begin(freeCount), std::end(freeCount), 256u);
  size_t count = 0;
  for (const TextureCacheRecord* r : list) {
    const uint32_t w = uint32_t(r->right - r->left) + 1, h = uint32_t(r->bottom - r->top) + 1;
    bool done = false;
    for (uint32_t y = 0; !done && y + h <= 256;) {
      uint32_t full = 256;
      for (uint32_t row = y; row < y + h; ++row) {
        // freeCount holds the unoccupied texels of each row. A row with fewer than w rules out
        // every position that crosses it, so the search resumes below the lowest such row.
        if (freeCount[row] < w) full = row;
      }
      if (full != 256) {
        y = full + 1;
        continue;
      }
      for (uint32_t x = 0; x + w <= 256;) {
        const Placed* hit = nullptr;
        for (size_t k = 0; k < count && !hit; ++k) {
          const Placed& p = placed[k];
          if (x < p.x + p.w && p.x < x + w && y < p.y + p.h && p.y < y + h) hit = &p;
        }
        if (hit) {
          // Jumps to the right edge of the rectangle in the way instead of trying each column.
          x = hit->x + hit->w;
          continue;
        }
        placed[count++] = {x, y, w, h};
        for (uint32_t row = y; row < y + h; ++row) freeCount[row] -= w;
        done = true;
        break;
      }
      // The rows have enough free texels in total but no gap wide enough, so try one row further
      // down.
      if (!done) ++y;
    }
    if (!done) {
      // The other records' rectangles have not been written yet, so taking out the new record
      // leaves the page as it was.
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
      return false;
    }
  }
  // Everything fits, so the new positions are now written. Residents may have moved, which is why
  // the whole page has to be uploaded afterwards.
  for (size_t k = 0; k < list.size(); ++k) {
    TextureCacheRecord* r = list[k];
    const Placed& p = placed[k];
    r->left = static_cast<uint8_t>(p.x);
    r->top = static_cast<uint8_t>(p.y);
    r->right = static_cast<uint8_t>(p.x + p.w - 1);
    r->bottom = static_cast<uint8_t>(p.y + p.h - 1);
    // The coordinates leave out the border: with left 0 and right 63 they run from 1/256 to
    // 63/256, the 62 texels of the texture itself.
    r->uMin = float(r->left + 1) / 256.0f;
    r->vMin = float(r->top + 1) / 256.0f;
    r->uMax = float(r->right) / 256.0f;
    r->vMax = float(r->bottom) / 256.0f;
  }
  record->page = page;
  if (page->palette) {
    // Counted only now that placement is certain, one reference for each texel value used;
    // DropColourReferences takes off the same number.
    for (const uint8_t i : record->usedColours) ++page->slots[page->slotMap[record->colourMap[i]]].references;
    // These results are not examined: the upload that follows reports.
    page->palette->SetEntries(0, 255, page->paletteEntries);
    page->systemTexture->PaletteChanged(0, 255);
    page->videoTexture->PaletteChanged(0, 255);
    page->systemSurface->SetPalette(page->palette);
    page->videoSurface->SetPalette(page->palette);
  }
  // The area was scored as free space at 65535 and is now scored at the record's staleness. For a
  // new record that changes nothing until UpdateStaleness lowers it.
  page->score -= (65535 - record->staleness) * Area(*record);
  return true;
}

void DDCalls_EvictTexture(TextureCacheRecord* record) {
  TexturePage* page = record ? record->page : nullptr;
  if (!page) return;
  auto& list = page->resident;
  list.erase(std::remove(list.begin(), list.end(), record), list.end());
  // The exact reverse of the charge made at placement, so it needs the rectangle and staleness as
  // they stand. The record itself lives on and is placed again on its next use.
  page->score += Area(*record) * (65535 - record->staleness);
  if (page->palette) DropColourReferences(*record, *page);
  record->page = nullptr;
}

void DDCalls_FreeTexture(uint32_t handle) {
  TextureCacheRecord* record = DDCalls_TextureRecord(handle);
  if (!record) return;
  // The graphic may still hold this handle. It then finds no record, and the next use makes a new
  // one.
  ByHandle().erase(handle);
  auto& records = Records();
  records.erase(std::remove(records.begin(), records.end(), record), records.end());
  // Must precede the delete, since the page's resident list still points at the record.
  DDCalls_EvictTexture(record);
  delete record;
}

TexturePage* DDCalls_CreateTexturePage() {
  platform::VideoDriver* driver = DDCalls_Driver ? DDCalls_Driver->directDraw : nullptr;
  if (!driver || DDCalls_TextureFormat.format.bitCount == 0) return nullptr;
  auto* page = new (std::nothrow) TexturePage{};
  if (!page) return nullptr;
  // Slot i starts with palette index i + 1, and slotMap below is set to the inverse.
  for (uint32_t i = 0; i < 255; ++i) page->slots[i] = {static_cast<uint16_t>(i + 1), 0};
  for (uint32_t i = 0; i < 256; ++i) page->slotMap[i] = static_cast<uint8_t>(i - 1);
  page->score = kWholePageScore;
  platform::SurfaceDesc desc = DDCalls_TextureFormat.format;
  desc.flags = platform::kSdCaps | platform::kSdHeight | platform::kSdWidth | platform::kSdPixelFormat;
  desc.width = desc.height = 256;
  desc.caps = platform::kCapsTexture | platform::kCapsSystemMemory;
  const bool ok = [&] {
    if (driver->CreateSurface(desc, &page->systemSurface) != platform::kOk) return false;
    if (driver->QueryTexture(page->systemSurface, &page->systemTexture) != platform::kOk) return false;
    desc.caps = kVideoTexture | platform::kCapsLocalVidMem | platform::kCapsAllocOnLoad;
    if (driver->CreateSurface(desc, &page->videoSurface) != platform::kOk) return false;
    // Video memory is full.
    if (page->videoSurface->Caps() & platform::kCapsSystemMemory) return false;
    if (!DDCalls_AlphaKeyMode() && page->videoSurface->SetColorKey(0, 0) != platform::kOk) return false;
    if (driver->QueryTexture(page->videoSurface, &page->videoTexture) != platform::kOk) return false;
    if (Palettised()) {
      if (driver->CreatePalette(platform::kPaletteCaps8Bit, page->paletteEntries, &page->palette) != platform::kOk) {
        return false;
      }
      if (page->systemSurface->SetPalette(page->palette) != platform::kOk ||
          page->videoSurface->SetPalette(page->palette) != platform::kOk) {
        return false;
      }
    }
    // A surface allocated on load gets its video memory at the first Load, so a shortage shows
    // here, before the page joins the list.
    return page->videoTexture->Load(page->systemTexture) == platform::kOk;
  }();
  if (!ok) {
    ReleasePage(page);
    return nullptr;
  }
  DDCalls_TexturePages.push_back(page);
  return page;
}

Status DDCalls_RefreshTextureHandles() {
  for (TexturePage* page : DDCalls_TexturePages) {
    if (platform::Result r = page->videoTexture->GetHandle(DDCalls_Device, &page->handle)) return DDCALLS_STATUS(r);
  }
  return nullptr;
}

Status DDCalls_UploadTexturePage(TexturePage* page) {
  // Set before anything can fail, so that an early return leaves the page marked and the next use
  // of a resident texture uploads again.
  page->uploadPending = true;
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  if (platform::Result r = page->systemSurface->Lock(&pixels, &pitch)) return DDCALLS_STATUS(r);
  const TexelDestination to{pixels, pitch, DDCalls_TextureFormat.format.bitCount, DDCalls_TextureFormat.format.masks};
  const bool alphaKey = DDCalls_AlphaKeyMode();
  for (const TextureCacheRecord* r : page->resident) {
    const TexelSource from = DDCalls_TexelSourceOf(r->graphic, r->index);
    if (page->palette) {
      DDCalls_CopyPalettisedTexels(to, *r, from);
    } else {
      TexelConverterTable[DDCalls_TexelConverterIndex(alphaKey, from.flags, to.bitCount)](to, r->left, r->top, from);
    }
  }
  if (platform::Result r = page->systemSurface->Unlock()) return DDCALLS_STATUS(r);
  platform::Result r = platform::kOk;
  // Only a busy surface is worth another try; any other result ends the loop at once.
  for (int attempt = 0; attempt < kDDCallsRetryLimit; ++attempt) {
    r = page->videoTexture->Load(page->systemTexture);
    if (r != platform::kSurfaceBusy) break;
  }
  if (r != platform::kOk) return DDCALLS_STATUS(r);
  page->uploadPending = false;
  return nullptr;
}

Status DDCalls_UseTexture(const uint8_t* graphic, uint32_t index) {
  // The handle is kept inside the graphic, which must therefore be writable: a 4-byte head, then
  // entries of 28 bytes, so entry 2 begins at byte 60.
  uint8_t* word = const_cast<uint8_t*>(graphic) + 4 + 28 * size_t(index) + offsetof(TextureEntry, textureCache);
  uint32_t handle;
  std::memcpy(&handle, word, 4);
  TextureCacheRecord* record = DDCalls_TextureRecord(handle);
  if (!record) {
    record = new (std::nothrow) TextureCacheRecord{};
    if (!record) return &OutOfMemoryStatus;
    record->graphic = graphic;
    record->index = index;
    record->staleness = 65535;
    record->handle = NextHandle++;
    Records().push_back(record);
    ByHandle()[record->handle] = record;
    std::memcpy(word, &record->handle, 4);
  }
  if (!DDCalls_Device) return DDCALLS_STATUS(platform::kInvalidObject);
  if (!record->page) {
    const TextureEntry e = EntryOf(*record);
    // What can never fit is refused before any page is touched.
    if (e.width > kDDCallsMostTextureSide || e.height > kDDCallsMostTextureSide) return &TooLargeStatus;
    if (Palettised() && ((e.flags & kTexture16Bit) || DistinctKeys(*record) > kPaletteSlots)) return &TooLargeStatus;
    // Placing may move textures already on a page, so triangles batched with the old coordinates
    // must be drawn first.
    if (platform::Result r = DDCalls_Device->SetRenderState(platform::rs::FlushBatch, 0)) return DDCALLS_STATUS(r);
    TexturePage* best = BestPage();
    TexturePage* placedIn = nullptr;
    // Tried in order of cost: the best page, the other pages, a new page, and only then eviction
    // from the best page.
    if (best && DDCalls_PlaceTexture(record, best, e.width, e.height)) placedIn = best;
    for (size_t i = 0; !placedIn && i < DDCalls_TexturePages.size(); ++i) {
      TexturePage* page = DDCalls_TexturePages[i];
      if (page != best && DDCalls_PlaceTexture(record, page, e.width, e.height)) placedIn = page;
    }
    if (!placedIn) {
      if (TexturePage* page = DDCalls_CreateTexturePage()) {
        // The new page has no texture handle until this call fetches one.
        if (Status failed = DDCalls_RefreshTextureHandles()) return failed;
        if (DDCalls_PlaceTexture(record, page, e.width, e.height)) placedIn = page;
        if (!best) best = page;
      }
    }
    while (!placedIn) {
      // An empty page that still refuses the texture will never take it. Each pass evicts one
      // resident, so the loop ends.
      if (!best || best->resident.empty()) return &TooLargeStatus;
      TextureCacheRecord* victim = nullptr;
      uint64_t most = 0;
      for (TextureCacheRecord* r : best->resident) {
        // Size can outweigh age: area 1953 at staleness 16383 gives 31995999 and goes before area
        // 289 at 40959, which gives 11837151.
        const uint64_t value = uint64_t(Area(*r)) * r->staleness;
        if (!victim || value > most) {
          victim = r;
          most = value;
        }
      }
      DDCalls_EvictTexture(victim);
      if (DDCalls_PlaceTexture(record, best, e.width, e.height)) placedIn = best;
    }
    if (Status failed = DDCalls_UploadTexturePage(placedIn)) return failed;
  } else if (record->page->uploadPending) {
    if (Status failed = DDCalls_UploadTexturePage(record->page)) return failed;
  }
  UpdateStaleness(*record);
  if (record->page->handle != DDCalls_SelectedTexture) {
    if (platform::Result r = DDCalls_Device->SetRenderState(platform::rs::TextureHandle, record->page->handle)) {
      return DDCALLS_STATUS(r);
    }
    // Recorded only after the device accepted the handle, so a failed call is tried again on the
    // next use.
    DDCalls_SelectedTexture = record->page->handle;
  }
  return nullptr;
}

Status DDCalls_ClearTexture() {
  if (DDCalls_SelectedTexture == 0) return nullptr;
  if (platform::Result r = DDCalls_Device->SetRenderState(platform::rs::TextureHandle, 0)) {
    return DDCalls_MakeStatus(r, __FILE__, kDDCallsClearTextureLine);
  }
  DDCalls_SelectedTexture = 0;
  return nullptr;
}

void DDCalls_ReleaseTexturePages() {
  while (!DDCalls_TexturePages.empty()) {
    // Evicting clears each record's page pointer before the page is deleted. Records and handles
    // survive, so textures are placed afresh on their next use.
    TexturePage* page = DDCalls_TexturePages.front();
    while (!page->resident.empty()) DDCalls_EvictTexture(page->resident.front());
    DDCalls_TexturePages.erase(DDCalls_TexturePages.begin());
    ReleasePage(page);
  }
}
