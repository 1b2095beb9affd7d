// Catch frames: a raised status leaves the code that raised it and resumes
// at the newest guarded block, running on the way every clean-up registered
// since that block began, newest first.
//
// The frame stack lives in a fixed area of 256 words apart from the machine
// stack: try frames (17 words), clean-up scope markers (1), clean-up records
// (3: tag, function, argument) and dead words (1). It grows towards lower
// indices. Unwinding to a try frame is a C++ exception carrying the status,
// so destructors on the way run too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/core/Status.h"

using CleanupFunction = void (*)(void* argument);

inline constexpr size_t kCatchAreaWords = 256;
inline constexpr size_t kCatchTryFrameWords = 17;

// Places the base try frame and makes it the only entry. A status that
// reaches the base frame ends the process with exit code 1, without a report.
Status Catch_Init();

// Raises the status; null does nothing and returns.
void Status_Throw(Status status);

void Catch_PushMarker();
// Registers (function, argument) in place of the newest marker of the current
// try scope, dropping uncalled the clean-ups registered since that marker.
void Catch_PushCleanup(CleanupFunction function, void* argument);
// Retires the newest record with exactly this pair; unknown pairs are ignored.
void Catch_CancelCleanup(CleanupFunction function, void* argument);
// Ends the newest try frame after a normal exit from its block. Catch_Try
// calls it; code that pushes a frame itself must call it exactly once.
void Catch_EndTry();

// The words between the top and the end of the area, for tests and checks.
size_t Catch_UsedWords();

// Runs block as a guarded block. Returns null when the block ends normally,
// or the status raised inside it, which the caller then owns. The try frame
// is gone in both cases.
template <class Block>
Status Catch_Try(Block&& block);

// ---------------------------------------------------------------------------

struct CatchRaise {
  Status status;
  uintptr_t frame;
};

uintptr_t Catch_PushTryFrame();
// A foreign exception crosses the frame: run its clean-ups as a raise would
// and drop the frame, so the stack stays whole for whoever catches it.
void Catch_UnwindForeign(uintptr_t frame);

template <class Block>
Status Catch_Try(Block&& block) {
  const uintptr_t frame = Catch_PushTryFrame();
  try {
    block();
  } catch (const CatchRaise& raise) {
    if (raise.frame != frame) throw;
    return raise.status;
  } catch (...) {
    Catch_UnwindForeign(frame);
    throw;
  }
  Catch_EndTry();
  return nullptr;
}

Status CatchModule_Open();
void CatchModule_Close();
