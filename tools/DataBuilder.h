// The data builder: writes the game's own file formats, for tests and for the
// sample data set. Each record type the game reads has its writer here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace databuilder {

using Bytes = std::vector<uint8_t>;

inline constexpr int kTypeCount = 16;

// Table indices of the resource types, in the order files store them.
enum TypeIndex : int {
  kText,
  kPosition,
  kNumber,
  kGraphic,
  kFont,
  kDisplay,
  kShade,
  kColour,
  kShape,
  kSoundFX,
  kTable,
  kFurniture,
  kMap,
  kCreature,
  kLevel,
  kSurface,
};

// Little-endian byte writer.
class ByteWriter {
 public:
  ByteWriter& U8(uint8_t v);
  ByteWriter& I8(int8_t v) { return U8(static_cast<uint8_t>(v)); }
  ByteWriter& U16(uint16_t v);
  ByteWriter& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  ByteWriter& U32(uint32_t v);
  ByteWriter& Append(const Bytes& bytes);
  const Bytes& Data() const { return data_; }

 private:
  Bytes data_;
};

// ---------------------------------------------------------------------------
// The preload file and its overlay tree

struct Range {
  uint16_t first;
  int16_t slotBase;
};

// Where one type's records of one overlay file go.
struct TypeRanges {
  uint16_t recordCount = 0;
  std::vector<Range> ranges;
};

using RangeSet = std::array<TypeRanges, kTypeCount>;

// Variants of an overlay file.
enum Variant : int { kBase = 0, kDisplayVariant = 1, kLanguageVariant = 2, kBothVariants = 3 };

struct OverlayNode {
  enum Kind : int8_t { kLeaf = 0, kExclusive = 1, kInclusive = 2 };
  int8_t kind = kLeaf;
  int8_t id = 0;                       // leaves
  std::array<RangeSet, 4> variants{};  // leaves: per variant, per type
  std::vector<OverlayNode> children;   // groups

  static OverlayNode Leaf(int8_t id);
  static OverlayNode Exclusive(std::vector<OverlayNode> children);
  static OverlayNode Inclusive(std::vector<OverlayNode> children);

  // Records 0 to count - 1 of a type in a variant's file go to slots
  // slotBase and on (one range from record 0).
  OverlayNode& Records(int variant, int type, uint16_t count, int16_t slotBase);
  // The record count and an explicit range list.
  OverlayNode& Ranges(int variant, int type, uint16_t count, std::vector<Range> ranges);
};

struct PreloadData {
  int8_t displayVariant = 0;
  int8_t languageVariant = 0;
  std::array<uint16_t, kTypeCount> slotCounts{};
  uint32_t textureMemorySize = 0;  // the Graphic type's preload section
  int8_t overlayCount = 0;
  std::vector<OverlayNode> root;  // the root's children
};

Bytes EncodeOverlayNode(const OverlayNode& node);
Bytes EncodePreload(const PreloadData& data);
void WritePreload(const std::filesystem::path& folder, const PreloadData& data);

// ---------------------------------------------------------------------------
// Overlay files: the sections, in type order, of the types with records.

// The Windows-style name the kit asks for ("overlay\%d.ovl" and the rest).
std::string OverlayFileName(int id, int variant, int displayVariant, int languageVariant);
// Where that file lies under folder.
std::filesystem::path OverlayFilePath(const std::filesystem::path& folder, int id, int variant, int displayVariant,
                                      int languageVariant);
void WriteOverlayFile(const std::filesystem::path& path, const std::vector<Bytes>& sections);

// u32 byte size S, then the S bytes: the sections of the Text, Position,
// Number, Shade, Display, Table and SoundFX types.
Bytes SizedSection(const Bytes& block);
// A Text section: the strings back to back, each with its NUL.
Bytes TextSection(const std::vector<std::string>& strings);
// Fixed-size 4-byte records (Position, Number, Shade).
Bytes WordSection(const std::vector<uint32_t>& words);

// A relocatable block: the block, the offsets of its pointer words (each
// holding a block offset) and the block offsets of its records.
struct RelocatableBlock {
  Bytes block;
  std::vector<uint32_t> fixups;
  std::vector<uint32_t> entries;
};
Bytes RelocatableSection(const RelocatableBlock& block);

// A display-mode record: width, height, the window word (0 in files), then
// the mode bytes.
struct DisplaySettings {
  uint32_t width = 640, height = 480;
  uint8_t colourDepth = 16, rendererKind = 0, bilinear = 0, bufferCount = 2, fullScreen = 0, systemMemory = 0;
};
Bytes DisplaySection(const std::vector<DisplaySettings>& records);

// A Table record: 16 bytes of its own, then three blocks that the section
// places after all records (their offsets go into bytes 16, 20 and 24).
struct TableRecord {
  std::array<uint8_t, 16> head{};
  std::array<Bytes, 3> blocks;
};
Bytes TableSection(const std::vector<TableRecord>& records);

// A font: header fields, per-code metrics {advance, spacing, x offset, y
// offset} (the glyph count is their number) and the glyph table (glyph
// count entries per image set: Graphic record numbers, 0 = no glyph).
struct FontData {
  uint32_t kind = 1;
  uint32_t scale = 1;
  uint32_t lineAdvance[2] = {0, 0};
  uint32_t highestCode = 0;
  uint8_t replacement = '?';
  uint32_t columns = 0, rows = 0;  // kind 2: image sets across and down
  std::vector<std::array<int16_t, 4>> metrics;
  std::vector<uint32_t> glyphs;
};
Bytes FontSection(const std::vector<FontData>& fonts);

// Colour records: pairs of 5-5-5 colours.
Bytes ColourSection(const std::vector<std::array<uint16_t, 2>>& records);
// A Colour record's 5-5-5 word from 8-bit components, each clamped to 0..255.
uint16_t Colour555(int r, int g, int b);

// A texture entry; palette names one of the section's palettes (-1 none).
struct TextureData {
  uint16_t flags = 0;
  uint16_t paletteWord = 0;
  uint32_t texels = 0;  // offset into the texture memory
  int32_t palette = -1;
  uint16_t width = 0, height = 0;
};
struct GraphicData {
  uint8_t index[2] = {0, 255};  // texture index of variants 0 and 1 (255: none)
  std::vector<TextureData> entries;
};
// A rectangle of bytes for the texture memory: rows y0 to y1 - 1, columns
// x0 to x1 - 1, row after row.
struct PixelSpan {
  uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  Bytes bytes;
};
// The records, then the palettes (5-5-5 colours) inside the block; the spans
// after it, ended by 0xFFFF.
Bytes GraphicSection(const std::vector<GraphicData>& records, const std::vector<std::vector<uint16_t>>& palettes,
                     const std::vector<PixelSpan>& spans);

// A model: the header fields the loader reads come from the parts' sizes
// (colour slots are 2 + 2 x normals); no name sets flag 0x40.
struct ShapeData {
  int32_t radius = 0;
  uint8_t flags = 0;
  uint16_t vertexSlots = 0;
  uint16_t collisionRadius = 0;
  std::array<uint16_t, 8> ranges{};
  Bytes collision;  // a multiple of 4 bytes
  std::vector<std::array<int16_t, 3>> vertices;
  std::vector<std::array<int16_t, 3>> normals;
  std::vector<uint16_t> draw;
  std::string name;
};
Bytes ShapeBytes(const ShapeData& shape);
// Chunks of shapes; each shape starts on a multiple of 4 in its chunk. The
// second form takes records already encoded (by ShapeBytes or the shape
// assembler).
Bytes ShapeSection(const std::vector<std::vector<ShapeData>>& chunks);
Bytes ShapeSection(const std::vector<std::vector<Bytes>>& chunks);
// Encoded records in as few chunks as hold them, in order.
Bytes ShapeSectionInChunks(const std::vector<Bytes>& shapes);

// A SoundFX record: a sample (any kind but 5; its 16-bit mono samples at
// 22050 Hz go after the records) or a variation (kind 5) of another record.
struct SoundRecord {
  uint32_t kind = 1;
  std::vector<int16_t> samples;
  int16_t inner = -1;
  uint32_t pitchRange = 0, pitchFactor = 0x10000, volumeFactor = 0x10000;
  uint32_t fifth = 0;
};
Bytes SoundFXSection(const std::vector<SoundRecord>& records);

// Furniture records, each padded to 1024 bytes.
Bytes FurnitureSection(const std::vector<Bytes>& records);
// A furniture kind: its shape and its reaction (0..41; 14 throws objects
// off). Furniture record 0 holds the 256 kinds, 4 bytes each: i16 shape id,
// u8 reaction, u8 spare.
struct FurnitureKind {
  int16_t shape = 0;
  uint8_t reaction = 0;
};
Bytes FurnitureKindRecord(const std::vector<FurnitureKind>& kinds);

// A landscape map: water level, 512 x 512 cells (index (x << 9) + z) and the
// furniture entries of each column.
// A placement: its key, its state byte (bits 0-1 damage, 3 burning, 4-7
// orientation in sixteenths of a turn) and its kind.
struct FurnitureEntry {
  uint16_t key = 0;
  uint8_t state = 0;
  uint8_t kind = 0;
};
// A Map record: the water word, the sun direction (any length; zero lights
// from +x), the cells (vertex (i, j) at i x 512 + j) and per z line j its
// furniture entries keyed by x index i, rising. The writer sets each keyed
// vertex's furniture bit (bit 10).
struct MapData {
  int32_t waterLevel = 0;
  std::array<int32_t, 3> sunDirection{0, 0, 0};
  std::vector<uint16_t> cells = std::vector<uint16_t>(512 * 512, 0);
  std::array<std::vector<FurnitureEntry>, 512> columns;
};
Bytes MapSection(const std::vector<MapData>& maps);

// The dynamic object's part of a template (record offsets 8 to 71): hit
// points, mass, side code, ten (threshold, factor / 256) damage pairs by
// kind, item id, scale (0 keeps the shape's) and class parameter.
struct DynamicTemplate {
  uint16_t hitPoints = 1000;
  uint16_t mass = 1;
  uint32_t sideCode = 0;
  std::array<std::array<uint16_t, 2>, 10> damage{};
  uint16_t itemId = 0;
  uint32_t scale = 0;
  uint16_t classParameter = 0;
};

// The mobile object's part of a template (record offsets 72 to 91): its
// weapon set (0 unarmed), a second mount point when not 0, its awareness
// range, its death style and the SoundFX ids of its two calls, its attack
// and its death (0 none).
struct MobileTemplate {
  uint8_t weaponSet = 0;
  uint16_t secondMount = 0;
  int16_t awareness = 2500;
  uint32_t deathStyle = 0;
  int16_t idleNoiseA = 0, idleNoiseB = 0, attackNoise = 0, deathNoise = 0;
};
// The herd creature's part, after the mobile one (record offsets 92 to
// 119): its eight behaviour weights, its ground and speed table kinds, its
// flags and the graphic it shows once dead (-1 none).
struct HerdTemplate {
  std::array<uint16_t, 8> weights{};
  uint32_t groundKind = 0;
  uint16_t flags = 0;
  int16_t deadGraphic = -1;
  uint32_t speedKind = 0;
};

// Object templates: type - 1, graphic id, list word (the starting flags'
// low 24 bits: 0 and 1 choose the draw and update lists), then for classes
// on the dynamic object its block, the mobile and herd parts when given and
// the derived class's data after them (from offset 72 without them), else
// the class data from offset 8.
struct ObjectTemplateData {
  uint16_t typeMinusOne = 0;
  uint16_t graphic = 0xFFFF;
  uint32_t lists = 3;
  std::optional<DynamicTemplate> dynamic;
  std::optional<MobileTemplate> mobile;
  std::optional<HerdTemplate> herd;
  Bytes classData;
};
RelocatableBlock CreatureBlock(const std::vector<ObjectTemplateData>& templates);
// A template of a class on the dynamic object: its hit points, mass and
// side code, every damage kind 1 to 9 taken above the threshold at the
// factor (256 whole).
ObjectTemplateData BodyTemplate(uint16_t type, uint16_t graphic, uint32_t lists, uint16_t hitPoints, uint16_t mass,
                                uint32_t sideCode, uint16_t threshold, uint16_t factor);

// A property of a level object: its key and its value at the key's width.
struct LevelProperty {
  uint32_t key = 0;
  Bytes value;
};

// Legged creatures (object types 10 and 21): the class data after the herd
// part (record offset 120), the rig kind 0..4 (another kind builds no rig);
// their level key 25, accepted with no effect.
Bytes LeggedClassData(uint32_t rigKind);
LevelProperty LeggedKey25();

// Turret creatures (type 36): the class data after the herd part (record
// offset 120): the deploy flags (bit 0 when the target comes close, bit 1
// when dying starts, bit 2 thrown up at twice the scale, bit 3 also thrown
// forward), the graphic shown after deploying and the passenger's Creature
// record.
Bytes TurretClassData(uint16_t deployFlags, uint16_t deployedGraphic, uint16_t deployRecord);
// Values of the widths the classes read.
Bytes PropertyU16(uint16_t v);
Bytes PropertyI32(int32_t v);
Bytes PropertyVector(int16_t x, int16_t y, int16_t z);

// Workers (types 12 and 13): the worker part of the template (nine u16
// weights at offset 88, after the mobile part: Research, Run away, Goto
// Player, unread, Going to work, Going Home, Wander, Attack, the random
// bonus), and its level keys: 23 the worker's own weights, 24 a posted
// worker's post.
Bytes WorkerTemplatePart(const std::array<uint16_t, 9>& weights);
LevelProperty WorkerWeightsProperty(const std::array<uint16_t, 9>& weights);
LevelProperty WorkerPostProperty(int16_t x, int16_t z);

// Landers (type 35): the lander part of the template (ten u16 weights at
// offset 88: Attack, Run Away, Going Home, Herding, Wander, Following a
// trail, Travel, the random bonus, Escort, Rescue and Go to space; the u32
// thrust at 108; a u32 at 112, non-zero when it faces its travel), and its
// level keys: 23 its own ten weights, 24 {u16 take-off distance, u8
// capacity, u8} a rescue lander.
Bytes LanderTemplatePart(const std::array<uint16_t, 10>& weights, uint32_t thrust, bool facesTravel);
LevelProperty LanderWeightsProperty(const std::array<uint16_t, 10>& weights);
LevelProperty LanderRescueProperty(uint16_t takeOffDistance, uint8_t capacity);

// Flock creatures (type 34): the flock part of the template (nine u16
// weights at offset 88, after the mobile part: Attack, Run Away, Going
// Home, Herding, Wander, unread, the random bonus, Escort, unread), and
// key 23, the creature's own nine weights.
Bytes FlockTemplatePart(const std::array<uint16_t, 9>& weights);
LevelProperty FlockWeightsProperty(const std::array<uint16_t, 9>& weights);

// The blast and hover creatures' level keys. The blast creature: 19 calls
// for help when it finds a target (u32 0 / 1); 20 its own death blast (the
// 10-byte record: damage amount and kind, a spare byte, inner and outer
// radius, push); 21 its bank's aim spread (u32, 16.16 per unit of
// distance), which also makes it lead its targets; 22 it hunts glowing
// bodies (u16 0 / 1); 23 idle, it looks at its own place (u16 0 / 1). The
// glow hover creature: 19 its partner, as the partner's level index + 1.
struct BlastValue {
  int16_t amount = 2000;
  uint8_t kind = 9;
  uint16_t innerRadius = 50, outerRadius = 512, push = 256;
};
LevelProperty BlastCallsForHelpProperty(bool on);
LevelProperty BlastRecordProperty(const BlastValue& blast);
LevelProperty BlastAimSpreadProperty(uint32_t spread);
LevelProperty BlastHuntsGlowProperty(bool on);
LevelProperty BlastStillWhenIdleProperty(bool on);
LevelProperty GlowPartnerProperty(uint32_t levelIndexPlusOne);

// Capture zones, area fields, capture scanners and creature catchers. The
// zone (type 46): its template words 1 and 2 after the list word, points / 4
// and the hold time in seconds; its level keys 3 (points / 4, u16) and 4
// (hold time in s, u16). The area field (type 18): 16 its radius, 17 its
// height, 18 the item that opens it for its holder (u16 each), 19 it opens
// for its own side when no hostile is near (a byte), 20 the hint shown when
// it ends (u32). The scanner (17) and the catcher (55): 16 their reach (u16).
Bytes CaptureZoneTemplatePart(uint32_t pointsQuarter, uint32_t holdSeconds);
LevelProperty CaptureZonePointsProperty(uint16_t pointsQuarter);
LevelProperty CaptureZoneHoldProperty(uint16_t seconds);
LevelProperty AreaFieldRadiusProperty(uint16_t radius);
LevelProperty AreaFieldHeightProperty(uint16_t height);
LevelProperty AreaFieldKeyItemProperty(uint16_t item);
LevelProperty AreaFieldOpensWhenClearProperty(bool on);
LevelProperty AreaFieldHintProperty(uint32_t hint);
LevelProperty CatcherReachProperty(uint16_t radius);

// A level record: its first 48 bytes (time limit, flags, fog offset limit,
// countdown, variation range, view parameter, music track, damage divisor,
// start kind, light period, death limit), its light steps (Shade ids) and its
// objects {template id, x, height, z, three orientation words} with, at
// +16, the property list (i32 count, pointers to {i32 key, value} records).
struct LevelObject {
  uint32_t templateId = 0;
  int16_t x = 0, height = 0, z = 0;
  std::array<int16_t, 3> orientation{};
  std::vector<LevelProperty> properties;
};
// A property of object `object` that points at a block of level data of its
// own (written after the object's other properties, 4-aligned): its value
// is the pointer word to the block (after the bytes of `head`, a multiple of
// 4 long, when given), and each offset in `pointers` names a u32 of the
// block holding an offset into the same block, which becomes a pointer word
// too.
struct LevelDataProperty {
  uint32_t object = 0;
  uint32_t key = 0;
  Bytes block;
  std::vector<uint32_t> pointers;
  Bytes head;
};

// The scripted sequence (type 88) and the path mover (type 78) take key 16
// as a level-data block. The sequence's record: the path node ids (a node's
// id is its level index + 1) where the camera actor and the focus actor
// start, the node before where the camera actor departs to and the one it
// ends on; its leader's link and four groups of links (level index + 1):
// intro, destroy, attack and final. The mover's: three node ids, where
// actor A starts, where B heads last and where B heads first. A path node's
// key 3 names the node it follows (level index + 1; a route's head follows
// itself).
struct SequenceRecordData {
  uint32_t startNode = 0, focusNode = 0, departNode = 0, finalNode = 0;
  uint32_t leader = 0;
  std::vector<uint32_t> intro, destroy, attack, final;
};
LevelDataProperty SequenceRecordProperty(uint32_t object, const SequenceRecordData& record);
LevelDataProperty PathMoverRecordProperty(uint32_t object, uint32_t startA, uint32_t lastB, uint32_t firstB);
LevelProperty PathNodeFollowProperty(uint16_t levelIndexPlusOne);
// A step of a level's briefing (the intro screen's script): how long it
// lasts in tenths of a second, its kind (0 to 10), the word the intro
// does not read, and its argument record (none: a null pointer). The
// Briefing* makers below lay out each kind's record.
struct BriefingStep {
  uint32_t duration = 0;
  uint32_t kind = 0;
  uint32_t spare = 0;
  Bytes argument;
};
// Kind 0: the briefing line shows Text `text`, or the one after the last
// shown when either next flag is set.
BriefingStep BriefingText(uint32_t duration, uint16_t text, uint8_t next = 0, uint8_t next2 = 0);
// Kinds 1 (the camera feed), 3 (the map overview), 4 (the model) and 5
// (the text) open or close an inset by the flags (2: closed, 4: half, 8:
// open); kind 6 switches the feed off (non-zero) or on (0).
BriefingStep BriefingWord(uint32_t duration, uint32_t kind, uint32_t value);
// Kind 2: the model inset's Shape, its place and its screen offsets.
BriefingStep BriefingModel(uint32_t duration, int16_t shape, int16_t x, int16_t y, int16_t distance, int16_t screenX,
                           int16_t screenY);
// Kind 8: the camera flies to level object link - 1 (0 keeps the target),
// to a heading in degrees (0 keeps it), turning at the rate, at the speed.
BriefingStep BriefingFly(uint32_t duration, uint32_t link, int16_t heading, int16_t turnRate, uint16_t speed,
                         uint8_t hover = 0, uint8_t keepFeed = 0);
// Kind 10: the map's zoom target.
BriefingStep BriefingZoom(uint32_t duration, uint16_t zoom);
// Kinds without an argument: 7 (a pause) and 9 (a burst of static).
BriefingStep BriefingPlain(uint32_t duration, uint32_t kind);

// The named fields, when not 0, are written over those bytes of the head.
// A briefing writes its step count at byte 40 and a pointer to its steps at
// 44; the steps and their argument records follow the objects.
struct LevelData {
  std::array<uint8_t, 48> head{};
  uint32_t timeLimit = 0;  // milliseconds
  uint32_t flags = 0;
  int32_t fogOffsetLimit = 0;
  int16_t countdown = 0;
  uint8_t variationMin = 0, variationMax = 0;
  int32_t viewParam = 0;
  int16_t musicTrack = 0;
  int16_t damageDivisor = 0;
  int32_t startKind = 0;
  int32_t lightPeriod = 0;  // seconds
  int32_t deathLimit = 0;
  std::vector<int16_t> lightSteps;
  std::vector<LevelObject> objects;
  std::vector<LevelDataProperty> dataProperties;
  std::vector<BriefingStep> briefing;
};
RelocatableBlock LevelBlock(const std::vector<LevelData>& levels);

// The triggers, gates, guards, barrier, deformer and site (types 42, 48,
// 50, 52, 63, 64, 69, 83, 84, 94): their level keys and the deformer's
// template words.
// The deformer's template words 2 to 7 (class data after the list word):
// width and depth (units), the drop below the water level, the morph time
// and the holds at the captured and at the flat shape (milliseconds).
Bytes DeformerTemplatePart(int16_t width, int16_t depth, int16_t drop, int16_t morphMs, int16_t holdCapturedMs,
                           int16_t holdFlatMs);
// Activator: 3 the local object's radius (0: only coming into view counts),
// 4 the wake radius, 5 waking when seen.
std::vector<LevelProperty> ActivatorProperties(uint16_t radius, uint16_t wakeRadius = 2500, bool wakeWhenSeen = false);
// Timer trigger: 3 radius, 4 seconds held, 5 the hint, 6 quiet (only marked
// as seen).
std::vector<LevelProperty> TimerTriggerProperties(uint16_t radius, uint16_t seconds, uint32_t hint, bool quiet = false);
// Reward gate: 3 its reward, the linked object (level index + 1; 0 none)
// and the value of the signal 21 it gets on the first pass.
LevelProperty RewardGateProperty(uint32_t link, uint32_t signalValue);
// Charge transmitter: 16 fixed in place (it can no longer be taken),
// disabled when asked.
LevelProperty TransmitterFixedProperty(bool disabled);
// Zone missile launcher: 2 its rectangle table for level object `object`,
// each {kind (1 unsafe, others safe), x, y, z, half x, half z}.
LevelDataProperty LauncherZonesProperty(uint32_t object, const std::vector<std::array<int16_t, 6>>& zones);
// Altitude limit: 3 the height, 4 the radius it acts within (0 everywhere),
// 5 measured above the limit's own place, 6 an item that removes it when
// the player already holds it (none when 0).
std::vector<LevelProperty> AltitudeLimitProperties(int16_t limit, uint16_t radius = 0, bool relative = false,
                                                   uint16_t item = 0);
// Beam barrier: 16 half its length, 17 its pulses.
std::vector<LevelProperty> BeamBarrierProperties(uint32_t halfLength, uint32_t pulses);
// Claimable site: 16 its linked object (level index + 1), which takes its
// side.
LevelProperty ClaimableSiteLinkProperty(uint32_t link);

// Surface records of 20 bytes.
Bytes SurfaceSection(const std::vector<std::array<uint8_t, 20>>& records);

// Writes bytes to path, creating its folders.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// The sample data set: its preload file and its overlay files, each a list
// of sections (the kit's overlay 0 holds one section for each type but the
// Position and the Level, in type order, which the levels bring).
struct SampleFile {
  int id, variant, displayVariant, languageVariant;
  std::vector<Bytes> sections;
};
class GraphicSet;
struct SampleSet {
  PreloadData preload;
  std::array<uint16_t, kTypeCount> kitCounts{};  // records of each type in overlay 0
  std::vector<SampleFile> files;
  std::shared_ptr<const GraphicSet> graphics;  // every file's graphics, laid out
};
SampleSet MakeSampleSet();
// Writes the sample data set into folder (created when missing).
void WriteSampleSet(const std::filesystem::path& folder);
// Four saved games for the tests' user folders ("Zolt.sav" in the game
// path): two on level 22, one locked on level 1, and ORDNANCE on level 24.
std::vector<uint8_t> SampleSaves();
// Writes the game's icon, a PNG of the sample set's own art (its grass
// texture under its font's "Z"), for the desktop entry. Throws on failure.
void WriteSampleIcon(const std::filesystem::path& file);

}  // namespace databuilder
