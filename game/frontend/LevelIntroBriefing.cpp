// The level intro's briefing: its steps read from the Level record, and the
// text menus that show its lines and closing lines.
#include "game/frontend/LevelIntroScreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/base/DrawContext.h"
#include "game/resources/GameResources.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Resource.h"

// ---------------------------------------------------------------------------
// The briefing's data

BriefingStep Briefing::Step(uint32_t i) const {
  // An index at or past the count, or an entry that would run past the block, gives a default
  // step.
  BriefingStep step;
  if (!block || i >= count) return step;
  // Entries are 16 bytes each. The sum is taken in 64 bits so a huge index or table offset cannot
  // wrap round and pass the check below.
  const uint64_t at = uint64_t(table) + 16ull * i;
  if (at + 16 > blockSize) return step;
  ByteReader r(block + at, 16, kDataCorrupt, "Level");
  step.duration = r.U32();
  step.kind = r.U32();
  r.Skip(4);
  const uint32_t argument = r.U32();
  // The offset is stored plus one, so 0 means no argument and 1 the block's first byte. The size
  // kept is what remains of the block, not the argument's own length.
  if (argument && argument - 1 < blockSize) step.argument = {block + (argument - 1), blockSize - (argument - 1)};
  // The argument's size by kind; a record that does not fit does nothing.
  static constexpr uint32_t kSizes[11] = {4, 4, 12, 4, 4, 4, 4, 0, 12, 0, 2};
  const uint32_t need = step.kind < 11 ? kSizes[step.kind] : 0;
  // Kind 7 has no case in ApplyStep, so the step still takes up its duration. ApplyStep, FlyCamera
  // and DrawModelInset read fixed lengths and rely on this check.
  if (need && step.argument.size < need) step.kind = 7, step.argument = {};
  return step;
}

Briefing Briefing_Read() {
  Briefing b;
  const void* record = Resource_Entry(ResourceTable::Level, 0);
  if (!record) return b;
  const RecordBlock where = GameResources_BlockOf(record);
  if (!where.block) return b;
  const auto at = static_cast<uint64_t>(static_cast<const uint8_t*>(record) - where.block);
  // The last field read, the table's offset at 44, ends at byte 48.
  if (at + 48 > where.size) return b;
  ByteReader r(where.block, where.size, kDataCorrupt, "Level");
  const uint32_t count = r.U32At(size_t(at) + 40);
  const uint32_t table = r.U32At(size_t(at) + 44);
  // An empty Briefing makes BriefingWanted false, and Update then starts the level at once.
  if (!count || !table || table - 1 >= where.size) return b;
  b.block = where.block;
  b.blockSize = where.size;
  b.table = table - 1;
  b.count = count;
  return b;
}

// ---------------------------------------------------------------------------
// The text menus

IntroTextMenu::IntroTextMenu(uint32_t count) : Menu(nullptr) {
  count = std::clamp<uint32_t>(count, 1, 4);
  for (uint32_t i = 0; i < count; ++i)
    lines[i] = {kItemInLevel | kItemPlain, LevelIntro_DrawLine, 0, 0, LevelIntro_LineAction, 0, 0, 0, 0};
  layout[0] = {0x9A, static_cast<uint8_t>(count), 1, 0, 0, static_cast<int16_t>(count == 1 ? 1024 : 1200), 1024, 100,
               0};
  items = lines;
  itemCount = count;
  groups = layout;
  Layout();
}

// The extra value is the text id to show next, as ApplyStep passes it; 0 leaves the lines as they
// are.
void IntroTextMenu::HandleInput(int32_t action, uintptr_t extra) {
  if (action != kMenuActionDown || extra == 0) return;
  if (receiving < itemCount) {
    lines[receiving].drawA = static_cast<uint32_t>(extra);
    lines[receiving].drawB = 0;
  }
  Menu::HandleInput(action, extra);
}

void IntroTextMenu::Animate(uint32_t dt) {
  time += dt / 1000;
  // Groups end at the first with no flags. Their offsets are cleared before the base animates, so
  // no scroll carries over from the frame before.
  for (MenuGroup* g = groups; g && g->flags != 0; ++g) g->scrollOffset = 0;
  Menu::Animate(dt);
}

void LevelIntro_DrawLine(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a,
                         uintptr_t) {
  if (!a || !box) return;
  const char* text = Menu_Text(static_cast<int32_t>(a));
  if (!text) return;
  box->flags &= ~kBoxNoReveal;
  TextBox_Draw(renderer, box, text, nullptr);
}
