// The sixteen resource types over real overlay files written by the data
// builder: every record reads back as written through the accessors later
// code uses; colours follow the open display; damaged sections end in
// 0x1103 with nothing registered.
#include "game/resources/GameResources.h"

#include <gtest/gtest.h>

#include <array>

#include <cstdlib>
#include <cstring>

#include "DataBuilder.h"
#include "GraphicSet.h"
#include "SampleMenus.h"
#include "game/base/DrawContext.h"
#include "game/landscape/Map.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/DSound/DSound.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "kit/font/Font.h"
#include "kit/model/ModelRender.h"
#include "kit/resources/ResourceSection.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "support/Frame.h"
#include "support/TestSupport.h"
#include "support/TestView.h"
#include "tests/game/objects/ResourcesFixture.h"

namespace {

// Sections of every type, with values worked out by hand below.
std::vector<db::Bytes> EverySection() {
  // The highest code is inclusive, so 0x22 calls for 0x23 metrics and 0x23 glyph words. Each
  // metric carries its own code (300 + c), so a table read at the wrong offset or stride shows up
  // as a wrong number; only glyph 0x21 is non-zero.
  db::FontData font;
  font.kind = 1;
  font.scale = 100;
  font.highestCode = 0x22;
  font.replacement = 0x21;
  for (int c = 0; c < 0x23; ++c) font.metrics.push_back({int16_t(300 + c), 50, 0, int16_t(-c)});
  for (int c = 0; c < 0x23; ++c) font.glyphs.push_back(c == 0x21 ? 1u : 0u);

  // Texel offsets count bytes from the start of the texture memory, whose rows are 2048 bytes
  // apart: 2048 * 2 + 8 is byte 8 of row 2, where the first span below puts its pixels.
  db::GraphicData eight;
  // Palette word 8: 33 x 8 colours are converted; drawing reads 256.
  eight.entries = {{0, 8, 2048 * 2 + 8, 0, 2, 2}};
  db::GraphicData wide;
  // The index array maps a variant to an entry of the record, so this graphic has two variants
  // with a 16-bit texture each. Their palette number is -1 because 16-bit texels hold colours
  // themselves.
  wide.index[0] = 0;
  wide.index[1] = 1;
  wide.entries = {{kTexture16Bit, 0, 16, -1, 2, 1}, {kTexture16Bit | kTextureColourKey, 0, 2048, -1, 1, 1}};
  db::GraphicData none;
  // Index 255 in the first variant leaves the record without an entry, which gives the shortest
  // possible record, a bare 4-byte header.
  none.index[0] = 255;
  // Each colour equals its own position, so a shifted palette is noticed. Word 1 is replaced by
  // pure 5-5-5 red because its value 1 would look the same in both colour layouts.
  std::vector<uint16_t> palette(264);
  for (int i = 0; i < 264; ++i) palette[i] = uint16_t(i);
  palette[1] = 0x7C00;
  // A span is x0, y0, x1, y1 with the upper bounds excluded and x counted in bytes: {8, 2, 10, 4}
  // covers two bytes in each of rows 2 and 3, hence four data bytes. 16-bit texels are stored low
  // byte first, so 0x00, 0x7C is 0x7C00.
  const std::vector<db::PixelSpan> spans = {
      {8, 2, 10, 4, {0, 1, 1, 0}},               // the 8-bit texture's indices
      {16, 0, 20, 1, {0x00, 0x7C, 0xE0, 0x03}},  // 16-bit red, green
      {0, 1, 2, 2, {0x1F, 0x00}},                // 16-bit blue
  };

  // The three shapes differ in radius, so the first word of a record tells which one was found.
  // This one fills vertices, normals, draw words and name together, so that the position of the
  // next record depends on all their sizes.
  db::ShapeData named;
  named.radius = 500;
  named.vertices = {{1, 2, 3}};
  named.normals = {{0, 4096, 0}};
  named.draw = {0x0001};
  named.name = "crate";
  db::ShapeData unnamed;
  unnamed.radius = 77;
  unnamed.collision = {1, 2, 3, 4};
  db::ShapeData third;
  third.radius = 3;

  // Record 0 is the only one with sample data, three 16-bit values or 6 bytes. The other three
  // name an inner record by its number: one that exists, one beyond the four records, and a
  // negative one.
  db::SoundRecord sample;
  sample.samples = {100, -100, 200};
  db::SoundRecord variation;
  variation.kind = 5;
  variation.inner = 0;
  db::SoundRecord orphan;
  orphan.kind = 5;
  orphan.inner = 5;  // a slot of the table that nothing fills
  db::SoundRecord negative;
  negative.kind = 5;
  negative.inner = -1;

  // The blocks have different lengths (2, 1 and 3 bytes), so the offset of each depends on the
  // ones before it and a fixed stride would not find them.
  db::TableRecord table;
  table.head[0] = 9;
  table.blocks = {db::Bytes{1, 2}, db::Bytes{3}, db::Bytes{4, 5, 6}};

  // The cell index is (x << 9) + z on a grid of 512 by 512. Only the first and last columns get
  // entries, so the start of the last list proves that the empty columns between them take no
  // room.
  db::MapData map;
  map.waterLevel = 40;
  map.sunDirection = {5, -6, 7};
  map.cells[(3 << 9) + 4] = 0x1234;
  map.columns[0] = {{7, 0x10, 2}};
  map.columns[511] = {{8, 0x20, 3}, {9, 0x30, 4}};

  // The creature and level blocks are relocatable: their inner pointers are stored as offsets and
  // are resolved against the whole block, not against the record.
  db::ObjectTemplateData creature;
  creature.typeMinusOne = 7;
  creature.graphic = 1;
  db::LevelData level;
  level.head[0] = 0x10;
  level.lightSteps = {5, 6};
  level.objects = {{0, 100, 0, 200, {1, 2, 3}, {}}};

  // Marking the first and last byte of the 20 lets a read at index 19 of the second surface
  // confirm both the record size and the stride.
  std::array<uint8_t, 20> surface{};
  surface[0] = 0x55;
  surface[19] = 0xAA;

  // The sections stand in registry order, the order of the names in the first test, and the number
  // of records in each must agree with kEveryCount.
  return {
      db::TextSection({"ab", "", "c"}),
      db::WordSection({0x00010002u}),
      db::WordSection({7, 8}),
      db::GraphicSection({eight, wide, none}, {palette}, spans),
      db::FontSection({font}),
      db::DisplaySection({{640, 480}}),
      db::WordSection({0x00808080u}),
      db::ColourSection({{0x7C00, 0x03E0}, {0x001F, 0x7FFF}}),
      db::ShapeSection({{named, unnamed}, {third}}),
      db::SoundFXSection({sample, variation, orphan, negative}),
      db::TableSection({table}),
      db::FurnitureSection({{1}, {2}}),
      db::MapSection({map}),
      db::RelocatableSection(db::CreatureBlock({creature})),
      db::RelocatableSection(db::LevelBlock({level})),
      db::SurfaceSection({surface, surface}),
  };
}

// Records per type in the same order as EverySection returns its sections: 3 texts, 1 position, 2
// numbers, 3 graphics and so on. A changed section needs its count changed here too, since the
// preload data tells the loader how many records to expect.
constexpr std::array<uint16_t, db::kTypeCount> kEveryCount = {3, 1, 2, 3, 1, 1, 1, 2, 3, 4, 1, 2, 1, 1, 1, 2};

TEST_F(ResourcesTest, EveryTypeHasItsNameAndRegistryIndex) {
  const char* names[] = {"Text",  "Position", "Number", "Graphic",   "Font", "Display",  "Shade", "Colour",
                         "Shape", "SoundFX",  "Table",  "Furniture", "Map",  "Creature", "Level", "Surface"};
  // The position in the name list has to equal the index that each type holds for itself, because
  // the other tests pick types by that number.
  for (int t = 0; t < kResourceTypeCount; ++t) {
    EXPECT_STREQ(Type(t).GetName(), names[t]);
    EXPECT_EQ(Type(t).tableIndex, t) << names[t];
  }
}

// The texture area's size is held to a stated bound before it is allocated:
// a damaged preload.dat cannot ask for gigabytes.
TEST_F(ResourcesTest, ATextureAreaOverItsBoundIsRefusedBeforeAnyAllocation) {
  testsupport::CaptureReports reports;
  // One size is the largest a 32-bit field can hold, the other a single byte over 64 MiB
  // (67108865), so the check is tested right at its edge as well as far beyond it.
  for (const uint32_t size : {0xFFFFFFFFu, (64u << 20) + 1}) {
    SCOPED_TRACE(size);
    db::PreloadData data;
    data.textureMemorySize = size;
    data.overlayCount = 1;
    data.root = {db::OverlayNode::Leaf(0)};
    db::WritePreload(temp.Path(), data);
    // The module is opened directly, not through the fixture's Open, because the failure itself is
    // the result wanted here.
    Status s = PreloadModule_Open();
    ASSERT_EQ(Status_Code(s), kDataCorrupt);
    char text[400];
    // The text has to be taken while the status is still held; after Status_Release there is
    // nothing left to describe. The message must name both the size and the file.
    Status_Describe(text, sizeof text, s);
    Status_Release(s);
    EXPECT_NE(std::string(text).find("a texture area of " + std::to_string(size) + " bytes"), std::string::npos)
        << text;
    EXPECT_NE(std::string(text).find((temp.Path() / "preload.dat").string()), std::string::npos) << text;
  }
}

TEST_F(ResourcesTest, AnOverlayOfEveryTypeReadsBackAsWritten) {
  // The window comes before the overlay is loaded, because the Display record is expected to carry
  // the window's id. The check against 0 keeps that comparison from passing on a field that was
  // simply left empty.
  ASSERT_EQ(platform::CreateAppWindow("Frame", 640, 480), platform::kOk);
  const uint32_t window = platform::AppWindowId();
  EXPECT_NE(window, 0u);
  WritePreload(kEveryCount);
  WriteOverlay(EverySection());
  Open();
  ASSERT_EQ(LoadOverlay(), 0u);

  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(0)), "ab");
  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(1)), "");
  EXPECT_STREQ(static_cast<const char*>(Type(db::kText).GetEntry(2)), "c");
  EXPECT_EQ(U32At(Type(db::kPosition).GetEntry(0), 0), 0x00010002u);
  EXPECT_EQ(U32At(Type(db::kNumber).GetEntry(1), 0), 8u);
  EXPECT_EQ(U32At(Type(db::kShade).GetEntry(0), 0), 0x00808080u);

  // The section gives only width and height. The window id at offset 8 and the value 16 at offset
  // 12 are expected in the loaded record although the test data does not supply them.
  const void* display = Type(db::kDisplay).GetEntry(0);
  EXPECT_EQ(U32At(display, 0), 640u);
  EXPECT_EQ(U32At(display, 4), 480u);
  EXPECT_EQ(U32At(display, 8), window);
  EXPECT_EQ(static_cast<const uint8_t*>(display)[12], 16);

  // Graphic 0: one 8-bit entry, its palette in the block; graphic 1: two
  // 16-bit entries; graphic 2 has none and is 4 bytes long.
  const GraphicRecord g0{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(0))};
  // A record is a 4-byte header and 28 bytes for each entry. Graphic 0 therefore takes 4 + 28 = 32
  // bytes and graphic 1 takes 4 + 56 = 60, which places graphic 2.
  const GraphicRecord g1{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(1))};
  const auto* g2 = static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(2));
  EXPECT_EQ(g1.bytes, g0.bytes + 32);
  EXPECT_EQ(g2, g1.bytes + 4 + 56);
  const TextureEntry e0 = g0.Entry(0);
  EXPECT_EQ(e0.texels, 2048u * 2 + 8);
  EXPECT_EQ(e0.width, 2);
  // No display is open in this test, so the palette still holds the 5-5-5 values written: 0x7C00
  // at word 1 and the plain number 255 at word 255, byte 510.
  ASSERT_NE(g0.Palette(e0), nullptr);
  EXPECT_EQ(U16At(g0.Palette(e0), 2), 0x7C00);
  EXPECT_EQ(U16At(g0.Palette(e0), 2 * 255), 255);
  EXPECT_EQ(g1.Palette(g1.Entry(0)), nullptr);
  EXPECT_EQ(TextureMemory.size, kTextureMemory);
  // The 2 x 2 indices 0, 1, 1, 0 start at byte 8 of rows 2 and 3, so the two ones lie at byte 9 of
  // row 2 and byte 8 of row 3.
  EXPECT_EQ(TextureMemory.base[2048 * 2 + 9], 1);
  EXPECT_EQ(TextureMemory.base[2048 * 3 + 8], 1);
  EXPECT_EQ(U16At(TextureMemory.base, 18), 0x03E0);
  EXPECT_EQ(U16At(TextureMemory.base, 2048), 0x001F);

  // Font: metrics right after the header, the glyph table after them.
  const void* font = Type(db::kFont).GetEntry(0);
  // The header stores the number of codes, 0x23, not the highest code. The offsets at 56 and 60
  // count from the record: metrics at 64 with 8 bytes each, then glyph words at 64 + 8 * 35 = 344.
  EXPECT_EQ(U32At(font, 8), 0x23u);
  const uint8_t* metrics = RecordOffset_Resolve(font, U32At(font, 56));
  const uint8_t* glyphs = RecordOffset_Resolve(font, U32At(font, 60));
  EXPECT_EQ(metrics, static_cast<const uint8_t*>(font) + 64);
  EXPECT_EQ(glyphs, metrics + 8 * 0x23);
  EXPECT_EQ(int16_t(U16At(metrics, 8 * 0x22)), 300 + 0x22);
  EXPECT_EQ(U32At(glyphs, 4 * 0x21), 1u);

  EXPECT_EQ(U16At(Type(db::kColour).GetEntry(0), 0), 0x7C00);
  EXPECT_EQ(U16At(Type(db::kColour).GetEntry(1), 2), 0x7FFF);

  // Shapes: "crate" is 32 + 6 x 2 + 2 bytes and its name, so the unnamed one
  // starts at 52; the third opens the next chunk.
  const auto* s0 = static_cast<const uint8_t*>(Type(db::kShape).GetEntry(0));
  const auto* s1 = static_cast<const uint8_t*>(Type(db::kShape).GetEntry(1));
  EXPECT_EQ(U32At(s0, 0), 500u);
  // The size adds up as 32 for the header, 6 for the vertex, 6 for the normal, 2 for the draw word
  // and 6 for "crate" with its NUL, 52 in all. The name starts 6 bytes before the end, at 46.
  EXPECT_EQ(s1, s0 + 52);
  EXPECT_EQ(U32At(s1, 0), 77u);
  EXPECT_EQ(U32At(Type(db::kShape).GetEntry(2), 0), 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(s0 + 46), "crate");

  // SoundFX: a copy of the sample reaches its data; variations name the
  // record, or nothing when it was not resident or is negative.
  const SoundSample sample = SoundSample_Read(Type(db::kSoundFX).GetEntry(0));
  uint32_t bytes = 0;
  // SoundSample is read out by value, yet its data field still leads to the bytes in the block and
  // reports their length: three samples of two bytes give 6.
  const uint8_t* data = SoundSample_Data(sample.data, &bytes);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(int16_t(U16At(data, 2)), -100);
  EXPECT_EQ(SoundSample_Inner(SoundSample_Read(Type(db::kSoundFX).GetEntry(1))), Type(db::kSoundFX).GetEntry(0));
  EXPECT_EQ(SoundSample_Inner(SoundSample_Read(Type(db::kSoundFX).GetEntry(2))), nullptr);
  EXPECT_EQ(SoundSample_Inner(SoundSample_Read(Type(db::kSoundFX).GetEntry(3))), nullptr);

  const void* table = Type(db::kTable).GetEntry(0);
  // The three block offsets lie at 16, 20 and 24 and count from the start of the table record. The
  // last byte of each block is compared, which also fixes where the block ends.
  EXPECT_EQ(RecordOffset_Resolve(table, U32At(table, 16))[1], 2);
  EXPECT_EQ(RecordOffset_Resolve(table, U32At(table, 20))[0], 3);
  EXPECT_EQ(RecordOffset_Resolve(table, U32At(table, 24))[2], 6);

  EXPECT_EQ(static_cast<const uint8_t*>(Type(db::kFurniture).GetEntry(1)),
            static_cast<const uint8_t*>(Type(db::kFurniture).GetEntry(0)) + 1024);
  EXPECT_EQ(static_cast<const uint8_t*>(Type(db::kFurniture).GetEntry(1))[0], 2);

  const void* map = Type(db::kMap).GetEntry(0);
  EXPECT_EQ(U32At(map, 0), 40u);
  // Cells are 16-bit, so the index is doubled into a byte offset: cell (3, 4) is number 3 * 512 +
  // 4 = 1540, at 3080 bytes past the start of the cells.
  EXPECT_EQ(U16At(map, kLandscapeMapCells + 2 * ((3 << 9) + 4)), 0x1234);
  int32_t sun[3];
  LandscapeMap_SunDirection(map, sun);
  EXPECT_EQ(sun[0], 5);
  EXPECT_EQ(sun[1], -6);
  EXPECT_EQ(sun[2], 7);
  // Each entry's vertex (its key as x index, its line as z) has the
  // furniture bit; the others not.
  EXPECT_EQ(LandscapeMap_Vertex(map, 7, 0) & kMapCellFurniture, kMapCellFurniture);
  EXPECT_EQ(LandscapeMap_Vertex(map, 9, 511) & kMapCellFurniture, kMapCellFurniture);
  EXPECT_EQ(LandscapeMap_Vertex(map, 0, 7) & kMapCellFurniture, 0);
  uint32_t entries = 0;
  // ColumnList returns the first entry and stores the number of entries, where an entry is 4 bytes
  // with its 16-bit key first. The lists follow the fixed part of the map directly.
  const uint8_t* first = LandscapeMap_ColumnList(map, 0, &entries);
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(first, static_cast<const uint8_t*>(map) + kLandscapeMapFixedBytes);
  EXPECT_EQ(first[3], 2);
  const uint8_t* last = LandscapeMap_ColumnList(map, 511, &entries);
  EXPECT_EQ(entries, 2u);
  // Column 0 has one entry and columns 1 to 510 have none, so the list of column 511 begins just 4
  // bytes after the first one.
  EXPECT_EQ(last, first + 4);
  EXPECT_EQ(U16At(last, 4), 9);
  LandscapeMap_ColumnList(map, 200, &entries);
  EXPECT_EQ(entries, 0u);

  const void* creature = Type(db::kCreature).GetEntry(0);
  EXPECT_EQ(U16At(creature, 0), 7);
  EXPECT_EQ(U16At(creature, 2), 1);
  const void* level = Type(db::kLevel).GetEntry(0);
  EXPECT_EQ(U32At(level, 48), 2u);
  // The word at 48 is the number of light steps and the one at 52 leads to them. The stored value
  // is turned into an address through the level's block, so the block is passed and not the
  // record.
  const uint8_t* steps = static_cast<const uint8_t*>(RelocatableBlock_Pointer(Block(db::kLevel), U32At(level, 52)));
  EXPECT_EQ(U16At(steps, 2), 6);
  const uint8_t* object = static_cast<const uint8_t*>(RelocatableBlock_Pointer(Block(db::kLevel), U32At(level, 60)));
  EXPECT_EQ(U16At(object, 4), 100);
  EXPECT_EQ(U16At(object, 8), 200);

  EXPECT_EQ(static_cast<const uint8_t*>(Type(db::kSurface).GetEntry(1))[19], 0xAA);
  platform::DestroyAppWindow();
}

// Colours of Graphic and Colour blocks follow the open display: 5-6-5 while
// one is open (also for blocks loaded meanwhile), 5-5-5 once it closes.
TEST_F(ResourcesTest, ColoursFollowTheOpenDisplay) {
  WritePreload(kEveryCount);
  WriteOverlay(EverySection());
  Open();
  platform::Surface back(64, 48, platform::PixelFormat::Rgb565);
  DDCallsDisplay display{};
  DDCalls_InitDisplay(&display, &back);
  // The display's colour masks are announced before the load, so this first pass covers blocks
  // that arrive while a display is open. The later release and restore cover blocks that are
  // already in memory.
  DDCalls_RestoreSurfaceClients(display.backBuffer->Masks());
  ASSERT_EQ(LoadOverlay(), 0u);
  const void* colour = Type(db::kColour).GetEntry(0);
  const GraphicRecord g0{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(0))};
  struct Case {
    const char* what;
    const uint8_t* at;
    uint16_t open, closed;
  };
  // The sixth green bit goes in at the bottom and is 0, so full green 0x03E0 becomes 0x07C0 and
  // not 0x07E0. Palette word 255 is 0x00FF, green 7 and blue 31; green doubles to 14, giving
  // 0x01C0 + 0x1F = 0x01DF. Blue alone looks the same in both layouts.
  const Case cases[] = {
      {"colour red", static_cast<const uint8_t*>(colour), 0xF800, 0x7C00},
      {"colour green", static_cast<const uint8_t*>(colour) + 2, 0x07C0, 0x03E0},
      {"palette red", g0.Palette(g0.Entry(0)) + 2, 0xF800, 0x7C00},
      {"palette entry 255 (blue 31, green 7)", g0.Palette(g0.Entry(0)) + 510, 0x01DF, 0x00FF},
      {"16-bit texel red", TextureMemory.base + 16, 0xF800, 0x7C00},
      {"16-bit texel green", TextureMemory.base + 18, 0x07C0, 0x03E0},
      {"16-bit texel blue", TextureMemory.base + 2048, 0x001F, 0x001F},
  };
  for (const Case& c : cases) EXPECT_EQ(U16At(c.at, 0), c.open) << c.what;
  DDCalls_ReleaseSurfaceClients();
  for (const Case& c : cases) EXPECT_EQ(U16At(c.at, 0), c.closed) << c.what;
  // Opening again starts from the colours the release converted back, so loss or drift over a
  // round trip would show here.
  DDCalls_RestoreSurfaceClients(display.backBuffer->Masks());
  for (const Case& c : cases) EXPECT_EQ(U16At(c.at, 0), c.open) << c.what;
  DDCalls_ReleaseSurfaceClients();
}

// Records may share a palette or texels: each colour is converted once,
// to the display's layout and back.
TEST_F(ResourcesTest, SharedColoursAreConvertedOnce) {
  // The palette is shared in part: colours 0 to 32 belong to both records, colours 33 to 263 to
  // the first alone. The wide textures cover bytes 2048 to 2051 and 2050 to 2053, so the green
  // texel in the middle lies in both.
  db::GraphicData first, second, wide, alsoWide;
  first.entries = {{0, 8, 0, 0, 1, 1}};   // 33 x 8 colours of palette 0
  second.entries = {{0, 1, 0, 0, 1, 1}};  // the first 33 of them
  wide.entries = {{kTexture16Bit, 0, 2048, -1, 2, 1}};
  alsoWide.entries = {{kTexture16Bit, 0, 2048 + 2, -1, 2, 1}};  // overlaps by one texel
  std::vector<uint16_t> palette(264, 0);
  palette[1] = 0x7C00;
  palette[263] = 0x03E0;
  std::array<uint16_t, db::kTypeCount> counts{};
  counts[db::kGraphic] = 4;
  WritePreload(counts);
  WriteOverlay({db::GraphicSection({first, second, wide, alsoWide}, {palette},
                                   {{0, 1, 6, 2, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}}})});
  Open();
  platform::Surface back(64, 48, platform::PixelFormat::Rgb565);
  DDCallsDisplay display{};
  DDCalls_InitDisplay(&display, &back);
  DDCalls_RestoreSurfaceClients(display.backBuffer->Masks());
  ASSERT_EQ(LoadOverlay(), 0u);
  const GraphicRecord g{static_cast<const uint8_t*>(Type(db::kGraphic).GetEntry(0))};
  struct Case {
    const char* what;
    const uint8_t* at;
    uint16_t open, closed;
  };
  // A second conversion would be visible in the red: 0xF800 read once more as 5-5-5 has red 30 and
  // would turn into 0xF000. The colours used by one record only show that the range is converted
  // as a whole, not just where the records overlap.
  const Case cases[] = {
      {"palette red, in both records' colours", g.Palette(g.Entry(0)) + 2, 0xF800, 0x7C00},
      {"palette green, in the first record's only", g.Palette(g.Entry(0)) + 2 * 263, 0x07C0, 0x03E0},
      {"texel red, in one texture", TextureMemory.base + 2048, 0xF800, 0x7C00},
      {"texel green, in both textures", TextureMemory.base + 2048 + 2, 0x07C0, 0x03E0},
      {"texel blue, in the second texture", TextureMemory.base + 2048 + 4, 0x001F, 0x001F},
  };
  for (const Case& c : cases) EXPECT_EQ(U16At(c.at, 0), c.open) << c.what;
  DDCalls_ReleaseSurfaceClients();
  for (const Case& c : cases) EXPECT_EQ(U16At(c.at, 0), c.closed) << c.what;
}

// Freeing a Graphic or SoundFX block releases the run-time objects its
// records name.
TEST_F(ResourcesTest, UnloadReleasesSurfacesTexturesAndBuffers) {
  WritePreload(kEveryCount);
  WriteOverlay(EverySection());
  Open();
  ASSERT_EQ(LoadOverlay(), 0u);
  // The counts are taken after the load and before the test adds its own objects, so that the
  // unload has to bring them back to exactly these values.
  const uint32_t surfaces = DDCalls_ImageSurfaceCount(), textures = DDCalls_TextureCount();
  const uint32_t buffers = DSound_LiveBufferCount();
  auto* g1 = static_cast<uint8_t*>(Type(db::kGraphic).GetEntry(1));
  uint32_t handle = 0;
  // Without a display driver the record is made but gets no surface yet.
  const uint8_t pixels[2] = {1, 2};
  const uint16_t palette[256] = {};
  Status_Release(DDCalls_CacheImageSurface(&handle, pixels, palette, 2, 1, 0));
  ASSERT_NE(DDCalls_ImageSurface(handle), nullptr);
  // The run-time handle is put where the block's clean-up looks for it, in the word at 20 of the
  // first entry; the 4 skips the record's header. A handle not stored in the record could not be
  // found when the block is freed.
  resourcesection::StoreU32(g1 + 4 + 20, handle);
  // Without a 3D device the texture's cache record is made, not placed.
  resourcesection::StoreU32(g1 + 4 + 28 + 24, 0);
  // The call reports failure but still leaves a record and its handle behind, in the word at 24 of
  // the second entry. That is why the lookup and the raised count are checked: the unload must
  // release this half-finished texture as well.
  EXPECT_STATUS(DDCalls_UseTexture(g1, 1), kDDCallsFailed);
  EXPECT_NE(DDCalls_TextureRecord(ByteReader(g1, 4 + 28 + 28, kDataCorrupt, "Graphic").U32At(4 + 28 + 24)), nullptr);
  EXPECT_EQ(DDCalls_TextureCount(), textures + 1);
  auto* sample = static_cast<uint8_t*>(Type(db::kSoundFX).GetEntry(0));
  const SoundSample s = SoundSample_Read(sample);
  uint32_t bytes = 0;
  const uint8_t* data = SoundSample_Data(s.data, &bytes);
  // The sound buffer's handle goes into the word at 12 of the sample record, from where freeing
  // the block has to release the buffer.
  ASSERT_STATUS(DSound_CreateBuffer(&handle, data, bytes), 0);
  resourcesection::StoreU32(sample + 12, handle);

  ASSERT_EQ(Catch_Try([] { Preload_LoadOverlay(0); }), nullptr);  // displaces overlay 1
  // The displaced overlay is unloaded through the normal path, so these checks cover Free of both
  // types. The kept sample is a plain copy that outlives the block, hence its data lookup must
  // fail cleanly and not return an old address.
  EXPECT_EQ(DDCalls_ImageSurfaceCount(), surfaces);
  EXPECT_EQ(DDCalls_TextureCount(), textures);
  EXPECT_EQ(DSound_LiveBufferCount(), buffers);
  EXPECT_EQ(SoundSample_Data(s.data, &bytes), nullptr);  // a kept copy finds nothing
  for (int t = 0; t < kResourceTypeCount; ++t) EXPECT_EQ(Type(t).GetEntry(0), nullptr) << Type(t).GetName();
}

// A damaged section of any type: the load raises 0x1103 and the type holds
// no record, even before the overlay's own clean-up runs.
TEST_F(ResourcesTest, DamagedSectionsRaiseDataCorruptedAndRegisterNothing) {
  using Bytes = db::Bytes;
  // Most damage below starts from a valid section of which a single value is changed, so that one
  // check at a time is responsible for the error.
  const auto word = [](uint32_t v) { return db::ByteWriter().U32(v).Data(); };
  const auto sized = [](Bytes b) { return db::SizedSection(b); };
  db::FontData font;
  font.scale = 1;
  font.highestCode = 0x21;
  font.metrics.assign(0x22, {1, 0, 0, 0});
  font.glyphs.assign(0x22, 0);
  db::FontData scaleless = font;
  scaleless.scale = 0;
  db::FontData shortFont = font;
  shortFont.highestCode = 0x22;
  Bytes truncatedFont = db::FontSection({font});
  // The size word at the front is corrected after cutting the last 4 bytes. The section then reads
  // completely, and only the check of the glyph table against the end of the block can refuse it.
  truncatedFont.resize(truncatedFont.size() - 4);
  resourcesection::StoreU32(truncatedFont.data(), static_cast<uint32_t>(truncatedFont.size() - 4));
  db::GraphicData eight;
  eight.entries = {{0, 0, 0, 0, 2, 2}};
  db::GraphicData outside = eight;
  // The texture is two rows high: its first row still lies in the last 2048 bytes of the texture
  // memory, its second starts exactly at the end.
  outside.entries[0].texels = kTextureMemory - 2048;
  db::GraphicData small = eight;
  db::GraphicData pastEntries = eight;
  pastEntries.index[0] = 1;  // variant 1's index 0 gives the record one entry
  pastEntries.index[1] = 0;
  // Two records of one 8-bit entry each (32 bytes apart); a palette moved
  // onto the other record's bytes would have its colour conversion rewrite
  // that record's offsets and sizes.
  db::GraphicData shaded = eight;
  // With palette word 1 there are 33 colours to convert, so a misplaced palette would really be
  // written to.
  shaded.entries[0].paletteWord = 1;
  // The address skips the section's size word, the earlier records of 32 bytes and the record's
  // header to reach the palette offset at 12 in the entry. That offset counts from the block: 4 is
  // the entry of record 0, 36 the entry of record 1.
  const auto paletteOnRecord = [&](size_t entryOf, uint32_t paletteAt) {
    Bytes b = db::GraphicSection({shaded, shaded}, {std::vector<uint16_t>(256)}, {});
    resourcesection::StoreU32(b.data() + 4 + 32 * entryOf + 4 + 12, paletteAt);
    return b;
  };
  db::ShapeData shape;
  shape.name = "x";
  Bytes unnamed = db::ShapeSection({{shape}});
  // The name is the last thing in the block, so with its final three bytes overwritten no NUL
  // remains before the end.
  for (size_t i = unnamed.size() - 3; i < unnamed.size(); ++i) unnamed[i] = 'y';  // the NUL and the padding
  db::SoundRecord sample;
  sample.samples = {1};
  Bytes farSample = db::SoundFXSection({sample, sample});
  resourcesection::StoreU32(farSample.data() + 4 + 20 + 4, 1000);
  db::MapData map;
  map.columns[10] = {{1, 0, 1}};
  Bytes longMap = db::MapSection({map});
  // Column counts are bytes, not entries. Column 10 has one entry of 4 bytes: 8 claims a second
  // one that the block does not contain, and 3 is no whole number of entries.
  resourcesection::StoreU16(longMap.data() + 4 + kLandscapeMapCounts + 2 * 10, 8);
  Bytes oddMap = db::MapSection({map});
  resourcesection::StoreU16(oddMap.data() + 4 + kLandscapeMapCounts + 2 * 10, 3);
  // The keys of a column have to rise strictly and stay below 512, the width of the grid. The
  // cases break this with 512 itself, with a repeated key and with a falling one.
  const auto keyedMap = [](std::vector<uint16_t> keys) {
    db::MapData m;
    for (uint16_t k : keys) m.columns[7].push_back({k, 0, 1});
    return db::MapSection({m});
  };
  db::TableRecord table;
  Bytes farTable = db::TableSection({table});
  resourcesection::StoreU32(farTable.data() + 4 + 20, 1000);

  struct Case {
    const char* what;
    int type;
    uint16_t count;
    Bytes section;
  };
  // Each case names the type to load, the number of records asked for and the section's bytes.
  // Several sections are sound in themselves and fail only because the count disagrees, such as
  // three texts asked of two strings, or one shape asked of a chunk that holds two.
  const Case cases[] = {
      {"text without its NUL", db::kText, 2, sized({'a', 0, 'b'})},
      {"more texts than strings", db::kText, 3, db::TextSection({"a", "b"})},
      {"positions beyond the block", db::kPosition, 2, db::WordSection({1})},
      {"displays beyond the block", db::kDisplay, 2, db::DisplaySection({{}})},
      {"table offset beyond the block", db::kTable, 1, farTable},
      {"font tables beyond the block", db::kFont, 1, truncatedFont},
      {"font of scale 0", db::kFont, 1, db::FontSection({scaleless})},
      {"font code without metrics", db::kFont, 1, db::FontSection({shortFont})},
      {"colours beyond the block", db::kColour, 3, db::ColourSection({{1, 2}})},
      {"graphic records beyond the block", db::kGraphic, 2, db::GraphicSection({eight}, {{0}}, {})},
      {"graphic texels outside the texture memory", db::kGraphic, 1,
       db::GraphicSection({outside}, {std::vector<uint16_t>(256)}, {})},
      {"texture index past the entries", db::kGraphic, 1,
       db::GraphicSection({pastEntries}, {std::vector<uint16_t>(256)}, {})},
      {"palette shorter than 256 colours", db::kGraphic, 1,
       db::GraphicSection({small}, {std::vector<uint16_t>(255)}, {})},
      {"palette on an earlier record", db::kGraphic, 2, paletteOnRecord(1, 4)},
      {"palette on a later record", db::kGraphic, 2, paletteOnRecord(0, 36)},
      {"span outside the texture memory", db::kGraphic, 1,
       db::GraphicSection({eight}, {std::vector<uint16_t>(256)}, {{0, 15, 1, 17, {1, 2}}})},
      {"span with x1 below x0", db::kGraphic, 1,
       [&] {
         Bytes b = db::GraphicSection({eight}, {std::vector<uint16_t>(256)}, {});
         Bytes span = db::ByteWriter().U16(5).U16(0).U16(4).U16(1).U16(0xFFFF).Data();
         // The span list ends with a 0xFFFF word. It is removed and written again behind the bad
         // span, since a span placed after the end mark would not be read at all.
         b.erase(b.end() - 2, b.end());
         b.insert(b.end(), span.begin(), span.end());
         return b;
       }()},
      {"shape name without its NUL", db::kShape, 1, unnamed},
      {"shape beyond its chunk", db::kShape, 1, db::ByteWriter().U32(16 | 1u << 16).Append(Bytes(16, 0)).Data()},
      {"chunk with more shapes than asked", db::kShape, 1, db::ShapeSection({{shape, shape}})},
      {"sample data beyond the block", db::kSoundFX, 2, farSample},
      {"furniture beyond the block", db::kFurniture, 2, db::FurnitureSection({{1}})},
      {"map lists beyond the block", db::kMap, 1, longMap},
      {"map column of part entries", db::kMap, 1, oddMap},
      {"map key of 512", db::kMap, 1, keyedMap({3, 512})},
      {"map key repeated", db::kMap, 1, keyedMap({3, 9, 9})},
      {"map keys falling", db::kMap, 1, keyedMap({3, 2})},
      {"surfaces beyond the block", db::kSurface, 3, db::SurfaceSection({{}, {}})},
      {"relocatable entry beyond the block", db::kCreature, 2, db::RelocatableSection({word(0), {}, {0, 4}})},
  };
  for (const Case& c : cases) {
    std::array<uint16_t, db::kTypeCount> counts{};
    counts[c.type] = c.count;
    WritePreload(counts);
    db::WriteBytes(temp.Path() / "section", c.section);
    Open();
    File* file = nullptr;
    ASSERT_STATUS(File_Open(&file, (folder + "\\section").c_str(), 0), 0);
    ResourceType& type = Type(c.type);
    // Load is called on the type itself, with 1 * 4 as the selector for overlay 1. No overlay
    // clean-up follows the failure, so the empty registry checked below is the work of Load alone.
    // Catch_Try turns the raised error into a status, which lets the file be closed on both
    // outcomes.
    Status s = Catch_Try([&] { type.Load(1 * 4, c.count, file); });
    std::fclose(file);
    EXPECT_EQ(Status_Code(s), 0x1103u) << c.what;
    Status_Release(s);
    for (int n = 0; n < c.count; ++n) EXPECT_EQ(type.GetEntry(n), nullptr) << c.what << " record " << n;
    // The module is closed by hand so that the next case can open it with its own counts, and the
    // fixture's flag is cleared to match.
    PreloadModule_Close();
    open = false;
  }
}

// Level after level the map lands in the block of the map freed before: it
// holds only its own bytes, and a damaged map loaded between the two gives
// the block back. A map larger than the block gets one of its own.
TEST_F(ResourcesTest, AMapIsReadIntoTheBlockOfTheMapFreedBefore) {
  std::array<uint16_t, db::kTypeCount> counts{};
  counts[db::kMap] = 1;
  WritePreload(counts);
  Open();
  ResourceType& type = Type(db::kMap);
  // The lambda returns a value, so it can use only the EXPECT forms; the ASSERT macros need a
  // function returning void. When the load raises, the caller's block pointer keeps its old value.
  const auto load = [&](const db::MapData& map, void** block) {
    db::WriteBytes(temp.Path() / "section", db::MapSection({map}));
    File* file = nullptr;
    EXPECT_STATUS(File_Open(&file, (folder + "\\section").c_str(), 0), 0);
    Status s = Catch_Try([&] { *block = type.Load(1 * 4, 1, file); });
    std::fclose(file);
    const StatusCode code = Status_Code(s);
    Status_Release(s);
    return code;
  };
  // The record is taken out of the registry before its memory goes, so GetEntry cannot return an
  // address inside a freed block.
  const auto unload = [&](void* block) {
    type.SetRecord(1 * 4, 0, nullptr);
    type.Free(block, 1);
  };
  db::MapData first;
  first.cells[(3 << 9) + 4] = 0x1234;
  // The list sizes decide which map fits: this one has 12 bytes of entries, the damaged one and
  // the second have 8 each, and the larger one has 16. Only the last therefore outgrows the block
  // made here.
  first.columns[0] = {{1, 0x10, 2}, {2, 0x10, 2}, {3, 0x10, 2}};
  db::MapData damaged;
  damaged.columns[7] = {{3, 0, 1}, {2, 0, 1}};  // keys falling
  db::MapData second;
  second.cells[(5 << 9) + 6] = 0x4321;
  second.columns[1] = {{2, 0x20, 3}, {9, 0x30, 4}};
  db::MapData larger;
  larger.columns[2] = {{1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}};

  void* a = nullptr;
  ASSERT_EQ(load(first, &a), 0u);
  unload(a);
  void* none = nullptr;
  // The failed load lies between the two good ones on purpose. If it kept or freed the reusable
  // block, the second map could not be relied on to land at the address of the first.
  EXPECT_EQ(load(damaged, &none), 0x1103u);
  EXPECT_EQ(type.GetEntry(0), nullptr);
  void* b = nullptr;
  ASSERT_EQ(load(second, &b), 0u);
  EXPECT_EQ(b, a);
  const void* map = type.GetEntry(0);
  EXPECT_EQ(LandscapeMap_Vertex(map, 5, 6), 0x4321);
  // Cell (3, 4) and column 0 were filled by the first map only. Zero and an empty list show that
  // nothing of it remains in the reused block.
  EXPECT_EQ(LandscapeMap_Vertex(map, 3, 4), 0);
  uint32_t entries = 0;
  LandscapeMap_ColumnList(map, 0, &entries);
  EXPECT_EQ(entries, 0u);
  const uint8_t* list = LandscapeMap_ColumnList(map, 1, &entries);
  ASSERT_EQ(entries, 2u);
  EXPECT_EQ(U16At(list, 4), 9);
  unload(b);

  void* c = nullptr;
  ASSERT_EQ(load(larger, &c), 0u);
  EXPECT_NE(c, b);
  LandscapeMap_ColumnList(type.GetEntry(0), 2, &entries);
  EXPECT_EQ(entries, 4u);
  EXPECT_EQ(LandscapeMap_Vertex(type.GetEntry(0), 5, 6), 0);
  unload(c);
}

// The display layer failing to take a block: nothing stays registered and
// the block is freed (the leak check of the sanitizer build sees to that).
TEST_F(ResourcesTest, FailedSurfaceRegistrationLeavesNoRecords) {
  db::GraphicData eight;
  eight.entries = {{0, 0, 0, 0, 2, 2}};
  struct Case {
    const char* what;
    int type;
    db::Bytes section;
  };
  const Case cases[] = {
      {"graphic", db::kGraphic, db::GraphicSection({eight}, {std::vector<uint16_t>(256)}, {})},
      {"colour", db::kColour, db::ColourSection({{1, 2}})},
  };
  for (const Case& c : cases) {
    std::array<uint16_t, db::kTypeCount> counts{};
    counts[c.type] = 1;
    WritePreload(counts);
    db::WriteBytes(temp.Path() / "section", c.section);
    Open();
    File* file = nullptr;
    ASSERT_STATUS(File_Open(&file, (folder + "\\section").c_str(), 0), 0);
    // The block is the first allocation, the registration the second.
    platform::InjectFault(platform::FaultKind::MemoryAlloc, 2, platform::kFail);
    Status s = Catch_Try([&] { Type(c.type).Load(1 * 4, 1, file); });
    // Faults are cleared before the results are checked, so that later allocations in the test are
    // not affected.
    platform::ClearFaults();
    std::fclose(file);
    EXPECT_EQ(Status_Code(s), 0x100u) << c.what;
    Status_Release(s);
    EXPECT_EQ(Type(c.type).GetEntry(0), nullptr) << c.what;
    PreloadModule_Close();
    open = false;
  }
}

Status FailingInit() { return Status_Make(0x1234); }
// The macro supplies FailingModule_Open and FailingModule_Close, which the type below hands to its
// base class. Opening runs FailingInit and so ends in status 0x1234.
DEFINE_MODULE(FailingModule, {FailingInit, Noop})

class FailingResourceType : public ModuleResourceType {
 public:
  FailingResourceType() : ModuleResourceType(FailingModule_Open, FailingModule_Close) {}
  const char* GetName() const override { return "Failing"; }
  // Load and Free are there only to make the class complete; the test goes no further than Open.
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
};

// A type whose module cannot open returns the failure, which the module
// system has reported once, and closes nothing when it goes.
int Reports = 0;
void CountingSink(const char*, Status) { ++Reports; }

TEST(ModuleResourceTypeTest, FailedModuleOpenIsReportedOnceAndReturned) {
  Reports = 0;
  const StatusReportSink old = Status_SetReportSink(CountingSink);
  {
    // The inner scope destroys the type while the counting sink is still installed, so a report
    // made by the destructor would be counted too. The old sink is put back only after that, and
    // the total must still be 1.
    FailingResourceType type;
    Status s = type.Open();
    EXPECT_EQ(Status_Code(s), 0x1234u);
    Status_Release(s);
  }
  Status_SetReportSink(old);
  EXPECT_EQ(Reports, 1);
}

}  // namespace
