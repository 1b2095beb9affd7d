// Movie playback: one movie at a time decodes into the display's back
// surface, scaled into its rectangle, and is presented once per update; its
// sound plays on the audio output. Every failure is raised.
#pragma once

#include <cstdint>
#include <string>

#include "kit/core/Status.h"

class Display;
namespace platform {
struct MovieFile;
}

inline constexpr StatusCode kMovieAlreadyCurrent = 0x3D00;
inline constexpr StatusCode kMovieNotCurrent = 0x3D01;
inline constexpr StatusCode kMovieNoMemory = 0x3D03;
inline constexpr StatusCode kMovieFailed = 0x3D04;

inline constexpr uint32_t kMovieStateRunning = 0;
inline constexpr uint32_t kMovieStateEnded = 2;

struct Movie {
  std::string fileName;  // kept whole, also past 12 characters
  uint32_t state;
  Display* display;
  int32_t left, top, right, bottom;
  bool sample;  // made at the start, released at the stop
  platform::MovieFile* stream;
};

// A failed decoder call: its code, the source file and line of the call.
class MovieStatus final : public HeapStatus {
 public:
  MovieStatus(int32_t result, const char* file, int32_t line);
  void Describe(char* buffer, size_t size) const override;
  int32_t Result() const { return result_; }

 private:
  int32_t result_;
  char file_[256];
  int32_t line_;
};

Movie* Movie_Open(Display* display, const char* fileName, int32_t x, int32_t y, int32_t width, int32_t height);
void Movie_Start(Movie* movie);
void Movie_Run(Movie* movie);
void Movie_Update();
uint32_t Movie_GetState(const Movie* movie);
void Movie_Stop(Movie* movie);
void Movie_Close(Movie* movie);

extern Movie* CurrentMovie;

// The picture (BGR0 rows) scaled by the nearest pixel into a w x h
// rectangle of 16-bit pixels, each channel's top bits packed by the masks.
void Movie_ScaleInto(const uint8_t* bgr0, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceStride,
                     uint8_t* target, int32_t pitch, uint32_t width, uint32_t height, uint32_t redMask,
                     uint32_t greenMask, uint32_t blueMask);
