// Movie files: AVI with the data builder's codecs, read through the file
// layer. Pictures come out as BGR0 rows at the movie's own size; the sound
// goes to a stream of the one audio output (a stream, not a voice). Codes
// are negative on failure (the decoder library's error numbers, e.g.
// -ENOENT for a missing file); kMovieEndOfStream ends the pictures.
//
// Pacing: sdl waits for a picture's time by the sound stream's played
// count, else by the clock; headless never waits (tests pull the sound).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr int32_t kMovieEndOfStream = -541478725;  // "EOF " as a negative tag
inline constexpr uint32_t kMovieMaxSide = 4096;
// No movie file of the game is larger; it is streamed, never read whole.
inline constexpr uint64_t kMovieFileMax = 4ull << 30;

struct MovieFile;

int32_t MovieOpen(const char* path, MovieFile** out);
void MovieClose(MovieFile* movie);
uint32_t MovieWidth(const MovieFile* movie);
uint32_t MovieHeight(const MovieFile* movie);
bool MovieHasSound(const MovieFile* movie);

// Starts or stops the movie's sound stream (no output: silent).
void MovieStartSound(MovieFile* movie);
void MovieStopSound(MovieFile* movie);
uint32_t MovieSoundStream(const MovieFile* movie);  // 0: none

// Decodes up to the next picture, queueing the sound met on the way, and
// waits for its time (sdl). 0 with the picture, kMovieEndOfStream at the
// end (also after a read error: the data ends there). A packet that does
// not decode is skipped.
int32_t MovieNextFrame(MovieFile* movie, const uint8_t** bgr0, uint32_t* stride);
// Back to the first picture.
int32_t MovieRewind(MovieFile* movie);

// The text of a code; false when it has none.
bool MovieErrorText(int32_t code, char* text, size_t size);

}  // namespace platform
