// The session's texts: the lists read from the game folder's text files,
// the name substitution of their templates, and the four message lines
// drawn over the view.
#pragma once

#include <cstdint>

class Renderer;

// The lists, by number, and the file each is read from.
enum MpTextList : uint32_t {
  kMpTextKill = 0,      // "kill.txt"
  kMpTextDie = 1,       // "Die.txt"
  kMpTextSelfKill = 2,  // "selfkill.txt"
  kMpTextNames = 3,     // "Names.txt": the network name, then the initials
  kMpTextHost = 4,      // "Host.txt": the host's lines, the first never taunts
  kMpTextListCount = 5,
};
inline constexpr uint32_t kMpTextListMax = 10;
// Bytes read of one line (longer lines are cut there) and of one file.
inline constexpr uint32_t kMpTextLineBytes = 256;
inline constexpr uint64_t kMpTextFileMaxBytes = 64 * 1024;

// The file name of a list; null outside the lists.
const char* MpText_FileName(uint32_t list);
// Reads the list's file from the game folder (the data folder when the game
// folder has none): lines cut at CR or LF, leading white space skipped,
// empty lines and "#" lines left out, at most kMpTextListMax kept. A file
// with no usable line, missing or unreadable, gives one fallback line: Text
// records 91, 90 and 92 for the kill, death and self-kill lists ("null" when
// the record is missing), an empty line for the others. Replaces what the
// list held; returns its count.
uint32_t MpText_LoadList(uint32_t list);
// Loads each of the lists that is still empty.
void MpText_LoadEmptyLists();
// Frees every list (count 0).
void MpText_FreeLists();
uint32_t MpText_Count(uint32_t list);
// The line, or null outside the list.
const char* MpText_Line(uint32_t list, uint32_t index);

// The template into out (at most size - 1 characters and a terminator):
// "@1" becomes player a's name, "@2" player b's; an "@" before anything else
// is dropped and the next character copied as it stands. A player's name is
// its network name once it is known, else "a stranger"; with namesAreSides
// the numbers are sides and the names the Text records 56 + side. A name
// that cannot be had (no such player, no such record) leaves the digit.
void MpText_SubstituteNames(char* out, uint32_t size, const char* text, int32_t playerA, int32_t playerB,
                            int32_t namesAreSides);

// The on-screen message lines: a ring of four, each shown for 7.5 s.
struct MessageLine {
  uint32_t time;  // µs left; 0 free
  char text[80];
};
inline constexpr uint32_t kMessageLineTime = 7500000;
extern MessageLine MpMessageLines[4];
extern uint32_t MpMessageLineIndex;
// A free line from the ring index on, else the line at the ring index (the
// index moving on); its time restarted. Its text is the caller's to fill.
MessageLine* MessageLine_Alloc();
// Every line's time and the ring index to 0.
void MpMessageLines_Clear();
// A draw's step: takes 100,000 µs off every line, moves the ring index past
// spent lines, and gives the lines to draw now (from the ring index on, while
// each has more than 100,000 left) in order; their count.
uint32_t MpMessageLines_Advance(const MessageLine* shown[4]);
// Draws what the step gives in Font record 0 and Shade record 42 at x 20,
// y 60, 78, 96, 114.
void MpMessageLines_Draw(Renderer& renderer);
