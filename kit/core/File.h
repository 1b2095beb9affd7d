// File input and output: buffered standard streams with statuses, and one
// progress callback that runs during long reads so that a loading page can
// move. Reads are cut into chunks whose size adapts so that the callback
// runs about every 40 milliseconds.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kit/core/Module.h"
#include "kit/core/Status.h"

using File = std::FILE;

// (file, bytes read since the previous call, 1); a non-null result aborts
// the read and is returned by it.
using FileProgressFunction = Status (*)(File* file, uint32_t bytes, int32_t one);

extern FileProgressFunction FileProgressCallback;
extern uint32_t FileReadChunk;         // bytes; starts at 8000, kept from read to read
extern uint64_t FileProgressLastTime;  // microseconds of the last callback
extern uint32_t FileProgressBytes;     // bytes read since the last callback

inline constexpr StatusCode kFileBadMode = 0x1000;
inline constexpr StatusCode kFileOpenFailed = 0x1001;
inline constexpr StatusCode kFileReadFailed = 0x1002;
inline constexpr StatusCode kFileWriteFailed = 0x1003;

// Mode 0 reads ("rb"), 1 writes ("wb"), 2 reads and writes an existing file
// ("rb+"); any other mode gives the constant 0x1000. The name is a
// Windows-style path. Only a regular file opens, and the open never waits
// for a FIFO. A read opens no file larger than maxBytes, the cap the reader
// states. A failed open gives a text status 0x1001 holding the path
// searched and, unless the file is missing, why it failed ("not a regular
// file", "larger than N bytes", the system's error text).
Status File_Open(File** out, const char* name, int32_t mode, uint64_t maxBytes = UINT64_MAX);
// Opens a file of the game path (which ends in a separator). Reads look in
// the game path first and then, only when the game path has no such file,
// in the data directory: a file of the game path that is there but cannot be
// read (not regular, unreadable, over the cap) fails naming it and why, so
// that no caller takes the data folder's file for the user's. A read of a
// file in neither place names both places searched. The other modes open in
// the game path only, making its folder.
Status File_OpenInGamePath(File** out, const char* gamePath, const char* name, int32_t mode,
                           uint64_t maxBytes = UINT64_MAX);
// Reads exactly count bytes, or 0x1002 with the system's error text
// ("unexpected end of file" when the file ends first).
Status File_Read(void* buffer, File* file, uint32_t count);
// Writes count bytes, or 0x1003 with the system's error text.
Status File_Write(File* file, const void* buffer, uint32_t count);
// Returns the previous callback.
FileProgressFunction File_SetProgressCallback(FileProgressFunction callback);
// Sets the progress clock to now.
Status File_ResetProgressClock();

DECLARE_MODULE(FileModule);

// The bytes between the position and the end of the file; UINT64_MAX when
// the stream cannot tell. Readers of sized sections check a size against it
// before allocating for it.
uint64_t File_BytesLeft(File* file);
