/*
 * Keeps up to ten lines of text per list, puts player or side names into templates, and runs a
 * ring of timed messages. A list's file goes through ReadLines to Keep, which stores a copy the
 * list owns; a list left with nothing gets its fallback line the same way. A pointer from
 * MpText_Line holds until its list is reloaded or freed. A message line is claimed first, filled
 * by the caller, then aged by each draw until it is free again.
 */
#include "game/multiplayer/MpText.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/objects/SessionState.h"
#include "kit/core/File.h"
#include "kit/core/Memory.h"
#include "kit/core/Resource.h"

namespace {

struct TextList {
  char* lines[kMpTextListMax];
  uint32_t count;
};
constinit TextList Lists[kMpTextListCount] = {};

constexpr const char* kFileNames[kMpTextListCount] = {"kill.txt", "Die.txt", "selfkill.txt", "Names.txt", "Host.txt"};

// Setting count to 0 is what retires the freed pointers: readers check their index against count,
// and later loads overwrite the old entries.
void FreeList(TextList& list) {
  for (uint32_t i = 0; i < list.count; ++i) Memory_Free(list.lines[i]);
  list.count = 0;
}

// A copy in the kit's memory; null when there is none to be had.
char* Copy(const char* text, size_t length) {
  void* block = nullptr;
  if (Status s = Memory_Alloc(&block, length + 1)) {
    Status_Release(s);
    return nullptr;
  }
  auto* out = static_cast<char*>(block);
  std::memcpy(out, text, length);
  out[length] = 0;
  return out;
}

// The count moves up only after a successful copy, so entries below it are never null; a line that
// cannot be allocated is dropped.
void Keep(TextList& list, const char* text, size_t length) {
  if (list.count >= kMpTextListMax) return;
  if (char* line = Copy(text, length)) list.lines[list.count++] = line;
}

struct FileCloser {
  void operator()(File* f) const { std::fclose(f); }
};

void ReadLines(TextList& list, File* raw) {
  // Takes over the open file, so it is closed however the loop ends.
  std::unique_ptr<File, FileCloser> file(raw);
  char line[kMpTextLineBytes + 1];
  while (list.count < kMpTextListMax && std::fgets(line, sizeof line, raw)) {
    size_t length = std::strlen(line);
    // A line longer than the reader takes loses its rest, not its meaning
    // as the next line.
    if (length == kMpTextLineBytes && line[length - 1] != '\n') {
      int c;
      while ((c = std::fgetc(raw)) != EOF && c != '\n') {
      }
    }
    const char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') ++p;
    // Cutting at the first CR or LF accepts both styles of line ending, and a line of nothing but
    // white space comes out with length 0.
    length = std::strcspn(p, "\r\n");
    if (length == 0 || p[0] == '#') continue;
    Keep(list, p, length);
  }
}

const char* Fallback(uint32_t list) {
  constexpr int32_t kRecords[3] = {91, 90, 92};
  // The empty text still becomes a kept line, so the count is 1 and MpText_LoadEmptyLists does not
  // read the file again.
  if (list >= 3) return "";
  const auto* text = static_cast<const char*>(Resource_Entry(ResourceTable::Text, kRecords[list]));
  return text ? text : "null";
}

}  // namespace

const char* MpText_FileName(uint32_t list) { return list < kMpTextListCount ? kFileNames[list] : nullptr; }

uint32_t MpText_LoadList(uint32_t list) {
  if (list >= kMpTextListCount) return 0;
  TextList& l = Lists[list];
  FreeList(l);
  File* file = nullptr;
  if (Status s = File_OpenInGamePath(&file, Settings_GetGamePath(), kFileNames[list], 0, kMpTextFileMaxBytes)) {
    Status_Release(s);
  } else {
    ReadLines(l, file);
  }
  if (l.count == 0) {
    const char* text = Fallback(list);
    Keep(l, text, std::strlen(text));
  }
  return l.count;
}

void MpText_LoadEmptyLists() {
  for (uint32_t list = 0; list < kMpTextListCount; ++list) {
    if (Lists[list].count == 0) MpText_LoadList(list);
  }
}

void MpText_FreeLists() {
  for (TextList& list : Lists) FreeList(list);
}

uint32_t MpText_Count(uint32_t list) { return list < kMpTextListCount ? Lists[list].count : 0; }

const char* MpText_Line(uint32_t list, uint32_t index) {
  if (list >= kMpTextListCount || index >= Lists[list].count) return nullptr;
  return Lists[list].lines[index];
}

namespace {

const char* NameOf(int32_t number, int32_t namesAreSides) {
  if (namesAreSides) {
    // The upper bound keeps 56 + number within 0x7FFF.
    if (number < 0 || number > 0x7FFF - 56) return nullptr;
    return static_cast<const char*>(Resource_Entry(ResourceTable::Text, 56 + number));
  }
  if (number < 0 || number > 16) return nullptr;
  return MpPlayerPresent[number] ? MpPlayerName[number] : "a stranger";
}

}  // namespace

void MpText_SubstituteNames(char* out, uint32_t size, const char* text, int32_t playerA, int32_t playerB,
                            int32_t namesAreSides) {
  if (!out || size == 0) return;
  uint32_t n = 0;
  const auto put = [&](char c) {
    // The last byte stays free for the terminator and what does not fit is dropped: with size 4,
    // "abcdef" becomes "abc".
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '@') {
      put(*p);
      continue;
    }
    ++p;
    if (!*p) break;  // a closing "@" stands for nothing
    const char* name = nullptr;
    if (*p == '1') name = NameOf(playerA, namesAreSides);
    if (*p == '2') name = NameOf(playerB, namesAreSides);
    // Reached for a missing name and for any character other than 1 or 2, so "@@" gives a single
    // "@".
    if (!name) {
      put(*p);
      continue;
    }
    // A player's own name is at most 15 characters and a terminator; the
    // bound keeps a record without one from running on.
    for (uint32_t i = 0; name[i] && i < 255; ++i) put(name[i]);
  }
  out[n] = 0;
}

constinit MessageLine MpMessageLines[4] = {};
constinit uint32_t MpMessageLineIndex = 0;

MessageLine* MessageLine_Alloc() {
  for (uint32_t i = 0; i < 4; ++i) {
    MessageLine& line = MpMessageLines[(MpMessageLineIndex + i) % 4];
    if (line.time == 0) {
      line.time = kMessageLineTime;
      return &line;
    }
  }
  MessageLine& line = MpMessageLines[MpMessageLineIndex % 4];
  line.time = kMessageLineTime;
  MpMessageLineIndex = (MpMessageLineIndex + 1) % 4;
  return &line;
}

void MpMessageLines_Clear() {
  for (MessageLine& line : MpMessageLines) line.time = 0;
  MpMessageLineIndex = 0;
}

uint32_t MpMessageLines_Advance(const MessageLine* shown[4]) {
  constexpr uint32_t kDrawStep = 100000;
  // Stops at 0, as the unsigned time would otherwise wrap. A new line has 7,400,000 left at its
  // first draw and 200,000 at its 73rd; the 74th leaves exactly 100,000, which is no longer shown,
  // and the 75th frees it.
  for (MessageLine& line : MpMessageLines) line.time = line.time > kDrawStep ? line.time - kDrawStep : 0;
  // Four steps at most: when every line is free the search ends with the index back where it
  // began.
  for (uint32_t i = 0; i < 4 && MpMessageLines[MpMessageLineIndex % 4].time == 0; ++i) {
    MpMessageLineIndex = (MpMessageLineIndex + 1) % 4;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const MessageLine& line = MpMessageLines[(MpMessageLineIndex + i) % 4];
    if (line.time <= kDrawStep) break;
    shown[n++] = &line;
  }
  return n;
}

void MpMessageLines_Draw(Renderer& renderer) {
  const MessageLine* shown[4];
  const uint32_t n = MpMessageLines_Advance(shown);
  const TextLight light = LevelShadeLight(42);
  for (uint32_t i = 0; i < n; ++i) {
    // The stored text may fill its 80 bytes without a terminator, so the copy has room for one
    // more.
    char text[sizeof shown[i]->text + 1];
    std::memcpy(text, shown[i]->text, sizeof shown[i]->text);
    text[sizeof shown[i]->text] = 0;
    LevelDrawText(renderer, text, 20, static_cast<int32_t>(60 + 18 * i), light, false);
  }
}
