/*
 * Plays one movie at a time into the display's back surface. Opening gives a movie that is not yet
 * current; starting makes it current, registers a clean-up that stops it if an error unwinds,
 * starts the sound and shows the first picture. Each update then fetches one picture, scales it
 * into the movie's rectangle and presents it, until the stream ends. Stopping rewinds, so the
 * movie can be started again, and closing stops it first if needed. Failures travel as thrown
 * statuses, so state is put in order before one is raised.
 */
#include "kit/Windows/movie/Movie.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/Catch.h"
#include "platform/Movie.h"

// The movie that Movie_Update draws, or null. It does not own the movie; Movie_Stop and
// Movie_Close clear it before the memory can go.
Movie* CurrentMovie = nullptr;

namespace {

// Static statuses can be thrown without allocating, which matters most when memory has run out.
constinit const StaticStatus AlreadyCurrentStatus(kMovieAlreadyCurrent);
constinit const StaticStatus NotCurrentStatus(kMovieNotCurrent);
constinit const StaticStatus NoMemoryStatus(kMovieNoMemory);

[[noreturn]] void Raise(int32_t result, int32_t line) {
  Status s = Status_MakeHeap<MovieStatus>(result, __FILE__, line);
  // When the heap has no room for the detailed status, the shared out-of-memory one is swapped for
  // the movie's own code.
  Status_Throw(s == &OutOfMemoryStatus ? &NoMemoryStatus : s);
  __builtin_unreachable();
}
// A macro, so that __LINE__ is the line of the failed call and not one inside Raise.
#define MOVIE_RAISE(result) Raise((result), __LINE__)

// Index of the highest set bit: 0xF800 gives 15. Zero is handled apart because __builtin_clz is
// undefined for it.
int Top(uint32_t mask) { return mask ? 31 - __builtin_clz(mask) : 0; }

// The marker's clean-up: a stop that cannot raise.
void StopQuietly(void* argument) {
  Status s = Catch_Try([&] { Movie_Stop(static_cast<Movie*>(argument)); });
  Status_Release(s);
}

void ShowNext(Movie* movie) {
  const uint8_t* picture = nullptr;
  uint32_t stride = 0;
  const int32_t r = platform::MovieNextFrame(movie->stream, &picture, &stride);
  // Tested before the failure check, so the end of the stream changes the state and is not raised.
  if (r == platform::kMovieEndOfStream) {
    movie->state = kMovieStateEnded;
    return;
  }
  if (r < 0) MOVIE_RAISE(r);
  // The surface drawn into now: with several back buffers it changes.
  DDCallsDisplay* device = movie->display->device;
  if (!device || !device->backBuffer) MOVIE_RAISE(-22);
  platform::Surface* surface = device->backBuffer;
  // Movie_Open takes any rectangle, so it is checked here against the current surface before
  // pixels are written. Right and bottom are exclusive and may equal the surface's size.
  const int32_t w = movie->right - movie->left, h = movie->bottom - movie->top;
  if (w <= 0 || h <= 0 || movie->left < 0 || movie->top < 0 || uint32_t(movie->right) > surface->Width() ||
      uint32_t(movie->bottom) > surface->Height()) {
    MOVIE_RAISE(-22);
  }
  // A surface that is already locked is drawn through its existing pointer and left locked; only a
  // lock taken here is undone here.
  const bool wasLocked = device->frameBuffer != nullptr;
  uint8_t* pixels = device->frameBuffer;
  int32_t pitch = device->pitch;
  if (!wasLocked) {
    if (const platform::Result lr = surface->Lock(&pixels, &pitch)) MOVIE_RAISE(static_cast<int32_t>(lr));
  }
  // The target starts at top rows plus left pixels of two bytes: left 10, top 2 and pitch 1280
  // give byte 2580.
  const platform::PixelMasks masks = surface->Masks();
  Movie_ScaleInto(picture, platform::MovieWidth(movie->stream), platform::MovieHeight(movie->stream), stride,
                  pixels + ptrdiff_t(movie->top) * pitch + ptrdiff_t(movie->left) * 2, pitch, uint32_t(w), uint32_t(h),
                  masks.red, masks.green, masks.blue);
  if (!wasLocked) surface->Unlock();
  DDCalls_Present(device);
}

}  // namespace

MovieStatus::MovieStatus(int32_t result, const char* file, int32_t line)
    : HeapStatus(kMovieFailed), result_(result), line_(line) {
  // Copies the name, cut to 255 characters and always terminated; null becomes empty.
  std::snprintf(file_, sizeof file_, "%s", file ? file : "");
}

void MovieStatus::Describe(char* buffer, size_t size) const {
  if (size == 0) return;
  char text[256];
  // Codes without a text still show their number in the message.
  if (!platform::MovieErrorText(result_, text, sizeof text)) std::snprintf(text, sizeof text, "Unknown error");
  std::snprintf(buffer, size, "Movie Error: %s (0x%x) from %s line %d\n", text, static_cast<uint32_t>(result_), file_,
                line_);
}

void Movie_ScaleInto(const uint8_t* bgr0, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceStride,
                     uint8_t* target, int32_t pitch, uint32_t width, uint32_t height, uint32_t redMask,
                     uint32_t greenMask, uint32_t blueMask) {
  // The source column of every target column, once per picture.
  thread_local std::vector<uint32_t> columns;
  // The vector keeps its storage between pictures, so a steady size allocates only once per
  // thread.
  columns.resize(width);
  // Byte offsets, four per source pixel: scaling 320 to 640 columns, x = 3 gives column 1, offset
  // 4. The 64-bit product keeps wide pictures from overflowing.
  for (uint32_t x = 0; x < width; ++x) columns[x] = static_cast<uint32_t>(uint64_t(x) * sourceWidth / width) * 4;
  // Each channel's byte placed in the target's pixel, once per picture:
  // a pixel is then three lookups.
  const int rs = Top(redMask) - 7, gs = Top(greenMask) - 7, bs = Top(blueMask) - 7;
  // Lines up bit 7 of the channel with the mask's top bit, then cuts the rest. Value 200 under
  // mask 0xF800 shifts left by 8 to 0xC800; under 0x001F it shifts right by 3 to 25.
  const auto place = [](uint32_t c, int shift, uint32_t mask) {
    return static_cast<uint16_t>((shift >= 0 ? c << shift : c >> -shift) & mask);
  };
  uint16_t red[256], green[256], blue[256];
  for (uint32_t c = 0; c < 256; ++c) {
    red[c] = place(c, rs, redMask);
    green[c] = place(c, gs, greenMask);
    blue[c] = place(c, bs, blueMask);
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = bgr0 + size_t(uint64_t(y) * sourceHeight / height) * sourceStride;
    // The signed offset lets a negative pitch, a surface stored bottom up, work as well.
    auto* out = reinterpret_cast<uint16_t*>(target + ptrdiff_t(y) * pitch);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + columns[x];
      // Source bytes run blue, green, red, so red is at index 2.
      out[x] = static_cast<uint16_t>(red[p[2]] | green[p[1]] | blue[p[0]]);
    }
  }
}

// Does not return null: failures are thrown. The caller owns the result and gives it back through
// Movie_Close.
Movie* Movie_Open(Display* display, const char* fileName, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto* movie = new (std::nothrow) Movie{};
  if (!movie) Status_Throw(&NoMemoryStatus);
  movie->fileName = fileName ? fileName : "";
  movie->display = display;
  movie->left = x;
  movie->top = y;
  movie->right = x + width;
  movie->bottom = y + height;
  movie->state = kMovieStateRunning;
  const int32_t r = platform::MovieOpen(movie->fileName.c_str(), &movie->stream);
  if (r < 0) {
    // Freed first, because the raise does not return.
    delete movie;
    MOVIE_RAISE(r);
  }
  return movie;
}

void Movie_Start(Movie* movie) {
  // Refused before anything is pushed or changed, so the movie already playing is not disturbed.
  if (CurrentMovie) Status_Throw(&AlreadyCurrentStatus);
  Catch_PushMarker();
  movie->sample = true;
  // Must be set before the clean-up can run, since Movie_Stop ignores a movie that is not current.
  CurrentMovie = movie;
  // Registered before the first update, so that a failing first picture
  // does not leave the movie current.
  Catch_PushCleanup(StopQuietly, movie);
  platform::MovieStartSound(movie->stream);
  Movie_Run(movie);
  Movie_Update();
}

// Only checks that the movie is current; pictures advance through Movie_Update alone.
void Movie_Run(Movie* movie) {
  if (movie != CurrentMovie) Status_Throw(&NotCurrentStatus);
}

void Movie_Update() {
  // Having no movie, or one that has ended, is not an error, so a caller may go on updating after
  // the last picture.
  if (!CurrentMovie || CurrentMovie->state == kMovieStateEnded) return;
  ShowNext(CurrentMovie);
}

uint32_t Movie_GetState(const Movie* movie) { return movie->state; }

void Movie_Stop(Movie* movie) {
  if (!movie || movie != CurrentMovie) return;
  // Withdrawn first, so that the clean-up is not left holding a movie that may soon be freed.
  Catch_CancelCleanup(StopQuietly, movie);
  platform::MovieStopSound(movie->stream);
  const int32_t r = platform::MovieRewind(movie->stream);
  // Stopped whatever the rewind gives: the sample goes and the movie is
  // no longer current before a failure is raised.
  movie->sample = false;
  CurrentMovie = nullptr;
  // Back to running even after the end was reached, or a restarted movie would show nothing.
  movie->state = kMovieStateRunning;
  if (r < 0) MOVIE_RAISE(r);
}

void Movie_Close(Movie* movie) {
  if (!movie) return;
  // A failure of the stop is held back until the stream is closed and the movie freed, then passed
  // on.
  Status s = Catch_Try([&] { Movie_Stop(movie); });
  if (CurrentMovie == movie) CurrentMovie = nullptr;
  platform::MovieClose(movie->stream);
  delete movie;
  Status_Throw(s);
}
