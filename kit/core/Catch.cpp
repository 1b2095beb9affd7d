/*
 * Keeps the word stack behind guarded blocks and the memory calls that register their blocks on
 * it. A raise first pops that stack to the newest try frame, running clean-ups on the way, and
 * only then throws the C++ exception, so clean-ups run before the destructors of the code being
 * left. The exception carries the frame's serial, by which Catch_Try tells its own raise from one
 * meant for another frame. Memory_AllocOrThrow adds a clean-up record for its block, and
 * Memory_FreeTracked retires it.
 */
#include "kit/core/Catch.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/core/Memory.h"
#include "kit/core/Module.h"
#include "platform/Fault.h"
#include "platform/UserDirs.h"

namespace {

// kTry has to stay 0: the zeroed area then already reads as a try frame at kBaseFrame, before
// Catch_Init has run.
enum Tag : uintptr_t { kTry = 0, kMarker = 1, kCleanup = 2, kDead = 3 };

constexpr size_t kBaseFrame = kCatchAreaWords - kCatchTryFrameWords;

// The frame stack is the main thread's; background threads never raise.
// Constant-initialised with the base frame in place, so nothing depends on
// when the module opens relative to other static initialisers.
constinit uintptr_t CatchFrameArea[kCatchAreaWords] = {};
constinit size_t CatchFrameTop = kBaseFrame;
// Starts at 1 and is not reset by Catch_Init, so a pushed frame's serial differs from the 0 in the
// base frame.
constinit uintptr_t NextFrameSerial = 1;

[[noreturn]] void CatchFatal(const char* what) {
  char line[200];
  std::snprintf(line, sizeof line, "FATAL ERROR: %s", what);
  std::fprintf(stderr, "%s\n", line);
  platform::AppendDebugLog(line);
  std::exit(1);
}

size_t EntryWords(size_t at) {
  switch (CatchFrameArea[at]) {
    case kTry:
      return kCatchTryFrameWords;
    case kCleanup:
      return 3;
    default:
      return 1;
  }
}

void PopDeadWords() {
  while (CatchFrameTop < kBaseFrame && CatchFrameArea[CatchFrameTop] == kDead) ++CatchFrameTop;
}

void Reserve(size_t words) {
  if (CatchFrameTop < words) CatchFatal("catch frames nested deeper than their area");
  CatchFrameTop -= words;
}

// Pops entries down to (not including) the try frame at the top, running
// clean-ups on the way. Returns the index of that try frame.
size_t UnwindToTryFrame() {
  for (;;) {
    const size_t at = CatchFrameTop;
    switch (CatchFrameArea[at]) {
      case kCleanup: {
        auto function = reinterpret_cast<CleanupFunction>(CatchFrameArea[at + 1]);
        void* argument = reinterpret_cast<void*>(CatchFrameArea[at + 2]);
        // The record is popped before its function runs, so a clean-up that raises or cancels
        // itself does not meet its own record again.
        CatchFrameTop += 3;
        function(argument);
        break;
      }
      case kTry:
        return at;
      default:
        ++CatchFrameTop;
        break;
    }
  }
}

}  // namespace

Status Catch_Init() {
  std::memset(CatchFrameArea, 0, sizeof CatchFrameArea);
  CatchFrameTop = kBaseFrame;
  CatchFrameArea[kBaseFrame] = kTry;
  return nullptr;
}

void Status_Throw(Status status) {
  if (!status) return;
  const size_t frame = UnwindToTryFrame();
  if (frame == kBaseFrame) std::exit(1);
  const uintptr_t serial = CatchFrameArea[frame + 1];
  // The frame is dropped before the throw, which is why Catch_Try returns the status without
  // calling Catch_EndTry.
  CatchFrameTop = frame + kCatchTryFrameWords;
  throw CatchRaise{status, serial};
}

uintptr_t Catch_PushTryFrame() {
  Reserve(kCatchTryFrameWords);
  CatchFrameArea[CatchFrameTop] = kTry;
  const uintptr_t serial = NextFrameSerial++;
  CatchFrameArea[CatchFrameTop + 1] = serial;
  return serial;
}

void Catch_UnwindForeign(uintptr_t serial) {
  const size_t frame = UnwindToTryFrame();
  assert(frame != kBaseFrame && CatchFrameArea[frame + 1] == serial);
  (void)serial;
  if (frame != kBaseFrame) CatchFrameTop = frame + kCatchTryFrameWords;
}

void Catch_PushMarker() {
  Reserve(1);
  CatchFrameArea[CatchFrameTop] = kMarker;
}

void Catch_PushCleanup(CleanupFunction function, void* argument) {
  // Looks past clean-ups and dead words for the marker, whose word becomes the record's last. With
  // the marker at 230 the record fills 228 to 230 and the top becomes 228, so anything that lay
  // above the marker is overwritten or cut off.
  size_t at = CatchFrameTop;
  while (CatchFrameArea[at] == kCleanup || CatchFrameArea[at] == kDead) at += EntryWords(at);
  if (CatchFrameArea[at] != kMarker) {
    // No marker in this try scope: a programming error. Keep every clean-up
    // registered so far and add the new one on top.
    assert(!"Catch_PushCleanup without a marker in the current try scope");
    Reserve(3);
    at = CatchFrameTop + 2;
  } else if (at < 2) {
    CatchFatal("catch frames nested deeper than their area");
  }
  CatchFrameArea[at - 2] = kCleanup;
  CatchFrameArea[at - 1] = reinterpret_cast<uintptr_t>(function);
  CatchFrameArea[at] = reinterpret_cast<uintptr_t>(argument);
  CatchFrameTop = at - 2;
}

void Catch_CancelCleanup(CleanupFunction function, void* argument) {
  for (size_t at = CatchFrameTop; at < kCatchAreaWords; at += EntryWords(at)) {
    if (CatchFrameArea[at] == kCleanup && CatchFrameArea[at + 1] == reinterpret_cast<uintptr_t>(function) &&
        CatchFrameArea[at + 2] == reinterpret_cast<uintptr_t>(argument)) {
      // A record below the top cannot be taken out without moving others, so its words are marked
      // dead and are popped once they reach the top.
      CatchFrameArea[at] = CatchFrameArea[at + 1] = CatchFrameArea[at + 2] = kDead;
      break;
    }
  }
  PopDeadWords();
}

// Clean-ups still registered above the frame are neither run nor dropped. With the frame's words
// dead, they belong to the enclosing try scope and run if that one unwinds.
void Catch_EndTry() {
  size_t at = CatchFrameTop;
  while (CatchFrameArea[at] != kTry) at += EntryWords(at);
  assert(at != kBaseFrame && "Catch_EndTry without a try frame");
  if (at == kBaseFrame) return;
  for (size_t i = 0; i < kCatchTryFrameWords; ++i) CatchFrameArea[at + i] = kDead;
  PopDeadWords();
}

size_t Catch_UsedWords() { return kCatchAreaWords - CatchFrameTop; }

DEFINE_MODULE(CatchModule, {Catch_Init, Noop});

// ---------------------------------------------------------------------------
// Memory

Status Memory_Alloc(void** out, size_t size) {
  *out = nullptr;
  // Zero bytes is a success with a null block, which Memory_FreeTracked accepts.
  if (size == 0) return nullptr;
  if (platform::CheckFault(platform::FaultKind::MemoryAlloc) != platform::kOk) return &OutOfMemoryStatus;
  *out = std::malloc(size);
  return *out ? nullptr : &OutOfMemoryStatus;
}

void* Memory_AllocOrThrow(size_t size) {
  if (size == 0) return nullptr;
  // Pushed before the allocation, so the record has a marker to replace. If the allocation fails,
  // the raise pops the marker.
  Catch_PushMarker();
  void* block = nullptr;
  Status_Throw(Memory_Alloc(&block, size));
  Catch_PushCleanup(Memory_FreeTracked, block);
  return block;
}

Status Memory_Free(void* block) {
  std::free(block);
  return nullptr;
}

void Memory_FreeTracked(void* block) {
  if (!block) return;
  // Retired before the free, so that a later raise does not free the block a second time.
  Catch_CancelCleanup(Memory_FreeTracked, block);
  std::free(block);
}

void Memory_Fill(void* destination, uint8_t value, size_t count) {
  auto* p = static_cast<uint8_t*>(destination);
  // Single bytes up to a 4-byte boundary, then words, then the rest: 10 bytes from an address
  // ending in 1 go as 3 bytes, one word and 3 bytes.
  while (count > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
    *p++ = value;
    --count;
  }
  const uint32_t word = value * 0x01010101u;
  for (; count >= 4; count -= 4, p += 4) std::memcpy(p, &word, 4);
  while (count-- > 0) *p++ = value;
}

DEFINE_MODULE(MemoryModule, {Module_NoInit, Noop}, {Noop_ReturnZero, Noop_Void}, {CatchModule_Open, CatchModule_Close});
