// The run of the main loop as the platform sees it: the frames it presents
// and, for an unattended run, the clock it goes by and the watchdog that
// ends a run that has stopped presenting.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Surface;

// Frames presented on a primary surface since the run began (BeginRun),
// or since the start of the process: every change the presenter hook shows (a blit or flip into the primary, or an
// unlock or fill of a single-buffered one). ZOLTARIC_FRAMES counts these.
uint64_t PresentedFrames();

// Gives a primary surface its presenter hook: each frame it shows is
// counted and handed to the screenshot recorder (the part under the
// window's client area while a clipper names a window, else all of it),
// then to the backend's own presenter, if any.
void HookPresenter(Surface& primary);

// A call made after each frame presented on a hooked primary is counted and
// recorded, on the thread that presented it; null removes it. Frames that
// fall within one pass of the main loop (a level's loading frames) each
// reach it.
void SetFramePresentedListener(void (*listener)());

// ZOLTARIC_STEP_MS: the milliseconds one pass of an unattended headless run
// advances its clock; 20 (the game's tick) when unset.
uint32_t StepMilliseconds();
// False, with the line to show, when ZOLTARIC_STEP_MS is set but not a
// whole number from 1 to 1000: the game refuses to start rather than run at
// a step nobody asked for.
bool StepMillisecondsValid(std::string* why);

// Called once as the run of the game begins, before its window and modules:
// the count of presented frames starts again, and an unattended headless run
// (ZOLTARIC_FRAMES set) goes by the hand-driven clock from here on, starting
// from the same reading every run, so that the same data, settings and input
// give the same frames. Over the real network (ZOLTARIC_NET=enet) an
// unattended headless run keeps the real clock instead, and each pass takes
// a step's real time (see MainLoopPass): its peers run in real time, so
// such a run is not reproducible.
void BeginRun();
// Called once per pass: the unattended headless clock moves on one step,
// firing the timers that fall due in time order; over the real network the
// pass first waits until a step's real time has gone by since the last one
// began (a late pass is not made up by short ones). False when an unattended
// run has presented nothing for 10 s of its clock; a line on standard error
// (and in debug.log) says so, and the run is to end with exit code 1.
bool MainLoopPass();
// Called by the file layer for each read made while a level loads (its
// progress callback installed): an unattended headless run's clock moves on
// 1 µs per 4 bytes read (a 4 MB/s disk), in whole milliseconds, so the
// progress calls fall at the same reads every run. Elsewhere nothing.
void AdvanceClockForLoadRead(uint64_t bytes);
// Called once as the run ends: the clock BeginRun took follows the real time
// again.
void EndRun();

}  // namespace platform
