// Screenshots: a 16-bit frame written as an 8-bit RGB PNG, so a person can
// look at what was drawn; and the reverse, for comparing with stored frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Surface.h"

namespace platform {

// Each 5- or 6-bit channel widens to 8 bits by repeating its top bits, so
// two different 16-bit pixels never give the same RGB.
void PixelToRgb(uint16_t pixel, PixelMasks masks, uint8_t rgb[3]);

// Writes through a temporary file renamed into place; creates the folder.
// Returns false and sets error on failure.
bool WritePng(const std::filesystem::path& file, const Surface& surface, std::string* error = nullptr);
bool WritePngRgb(const std::filesystem::path& file, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                 std::string* error = nullptr);
// Reads an 8-bit RGB or RGBA PNG as RGB.
bool ReadPngRgb(const std::filesystem::path& file, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb,
                std::string* error = nullptr);
std::vector<uint8_t> SurfaceToRgb(const Surface& surface);

// ZOLTARIC_SCREENSHOT=FILE.png: the primary surfaces' presenter hook
// (platform/Run.h) hands every presented frame (the area of the surface that
// shows it) to RecordPresentedFrame, which keeps a copy only while the
// variable is set; the display layer calls WriteRequestedScreenshot when a
// display closes. A relative FILE lies in
// the user's data folder. False with a message on standard error when the
// file cannot be written; true when nothing was asked or nothing shown.
void RecordPresentedFrame(const Surface& surface, const Rect& area);
bool WriteRequestedScreenshot();
// Where the screenshot goes; empty when none is asked for.
std::filesystem::path RequestedScreenshotPath();
// Keeps a copy of every presented frame from now on, also without
// ZOLTARIC_SCREENSHOT, so that a script can write frames it names; false
// stops it (a benchmark keeps only the frames it checks).
void KeepPresentedFrames(bool keep = true);
// Writes the last presented frame (a relative file lies in the user's data
// folder); false with a message when there is none or it cannot be written.
bool WritePresentedFrame(const std::filesystem::path& file, std::string* error);

}  // namespace platform
