// Movie playback over the headless display and audio output, with movies
// the data builder writes.
#include "kit/Windows/movie/Movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MovieWriter.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/Catch.h"
#include "platform/Audio.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "support/Frame.h"
#include "support/TestSupport.h"

namespace {

// Frame n's colour at (x, y), as the writer gets it (B, G, R).
void Pattern(uint32_t n, uint32_t width, uint32_t height, uint8_t* bgr, uint32_t stride) {
  // Each channel follows another direction and moves by another step per frame, so a shifted,
  // flipped, channel-swapped or stale picture does not compare equal. Values wrap at 256. Pixel
  // (7, 7) of frame 2 is B = 56 + 6 = 62, G = 70 + 100 = 170, R = 70 + 60 = 130.
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = bgr + y * stride + x * 3;
      p[0] = static_cast<uint8_t>(x * 8 + n * 3);
      p[1] = static_cast<uint8_t>(y * 10 + n * 50);
      p[2] = static_cast<uint8_t>((x + y) * 5 + n * 30);
    }
  }
}

// Low bits are cut off, not rounded, so the player must truncate in the same way. B 62, G 170, R
// 130 becomes 16 << 11 | 42 << 5 | 7 = 0x8547 in 565 and 16 << 10 | 21 << 5 | 7 = 0x42A7 in 555.
uint16_t Packed(const uint8_t* bgr, platform::PixelFormat format) {
  if (format == platform::PixelFormat::Rgb565) return uint16_t((bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | bgr[0] >> 3);
  return uint16_t((bgr[2] >> 3) << 10 | (bgr[1] >> 3) << 5 | bgr[0] >> 3);
}

// Cases run with the temporary folder as the current one, because they write and open their movies
// by bare file names.
class MovieTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    // Closing before opening gives each case a fresh output, without sound left over from an
    // earlier one.
    platform::CloseAudio();
    ASSERT_EQ(platform::OpenAudio(), platform::kOk);
  }
  void TearDown() override {
    // No case may leave a movie current. The pointer is global, so a leftover would make the next
    // case's Movie_Start throw.
    EXPECT_EQ(CurrentMovie, nullptr);
    platform::ClearFaults();
    platform::CloseAudio();
    std::filesystem::current_path(saved_);
  }

  // At 10 frames a second one picture lasts 4800 output frames of sound. The pixels are stored
  // raw, or with the lossless FFV1 when asked, so decoded frames can be compared exactly.
  static MovieDescription PatternMovie(uint32_t w, uint32_t h, uint32_t frames, bool ffv1 = false) {
    MovieDescription made;
    made.width = w;
    made.height = h;
    made.frames = frames;
    made.fps = 10;
    made.ffv1 = ffv1;
    made.picture = [w, h](uint32_t n, uint8_t* bgr, uint32_t stride) { Pattern(n, w, h, bgr, stride); };
    return made;
  }

  // A display over a headless frame.
  struct Screen {
    Screen(uint32_t w, uint32_t h, platform::PixelFormat format)
        : frame(w, h, format), display(DisplaySettings{w, h, 0, 16, 0, 0, 1, 0, 0, 0, 0}) {
      display.device = &frame.display;
    }
    // The frame owns the device and the display merely borrows it, so it is taken away again
    // before the Display is destroyed.
    ~Screen() { display.device = nullptr; }
    testsupport::TestFrame frame;
    Display display;
  };

  std::filesystem::path saved_;
};

TEST_F(MovieTest, FramesOfTheRectanglesSizeAreTheGeneratorsInBothFormats) {
  for (const bool ffv1 : {false, true}) {
    WriteMovie("Pattern.avi", PatternMovie(20, 12, 3, ffv1));
    for (const auto format : {platform::PixelFormat::Rgb565, platform::PixelFormat::Rgb555}) {
      SCOPED_TRACE(testing::Message() << "ffv1 " << ffv1 << " format " << int(format));
      Screen screen(32, 20, format);
      // The fill marks pixels the movie must not touch: any spill past its rectangle shows up as a
      // value other than 0x1234.
      screen.frame.FillWords(0x1234);
      Movie* movie = Movie_Open(&screen.display, "Pattern.avi", 5, 3, 20, 12);
      Movie_Start(movie);
      std::vector<uint8_t> bgr(20 * 12 * 3);
      for (uint32_t n = 0; n < 3; ++n) {
        // Movie_Start has already drawn frame 0, and each update moves on by one frame, so the
        // first pass does not update.
        if (n > 0) Movie_Update();
        ASSERT_EQ(Movie_GetState(movie), kMovieStateRunning);
        Pattern(n, 20, 12, bgr.data(), 60);
        for (uint32_t y = 0; y < 20; ++y) {
          for (uint32_t x = 0; x < 32; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 3 && y < 15;
            // Screen positions are turned back into the tightly packed 20-wide picture: (6, 4) is
            // picture pixel (1, 1), at byte (1 x 20 + 1) x 3 = 63.
            const uint16_t expected = inside ? Packed(&bgr[((y - 3) * 20 + (x - 5)) * 3], format) : 0x1234;
            ASSERT_EQ(screen.frame.At(x, y), expected) << "frame " << n << " at " << x << "," << y;
          }
        }
      }
      // The end: state 2, and nothing more is drawn.
      screen.frame.FillWords(0x0F0F);
      Movie_Update();
      EXPECT_EQ(Movie_GetState(movie), kMovieStateEnded);
      Movie_Update();
      Movie_Run(movie);  // at the end: nothing
      EXPECT_EQ(Movie_GetState(movie), kMovieStateEnded);
      // (10, 10) lies inside the movie's rectangle, so any late drawing would have replaced the
      // fill there.
      EXPECT_EQ(screen.frame.At(10, 10), 0x0F0F);
      Movie_Close(movie);
    }
  }
}

TEST_F(MovieTest, ScaledFramesMatchTheirGoldens) {
  MovieDescription bars;
  bars.width = 16;
  bars.height = 12;
  bars.frames = 1;
  // In B, G, R order these are white, yellow, magenta and blue.
  static const uint8_t kBars[4][3] = {{255, 255, 255}, {0, 255, 255}, {255, 0, 255}, {255, 0, 0}};
  bars.picture = [](uint32_t, uint8_t* bgr, uint32_t stride) {
    for (uint32_t y = 0; y < 12; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        // The upper half has hard edges every four pixels, the lower half a grey ramp from 0 to
        // 240, so the goldens pin the scaling at sharp and at smooth transitions.
        for (int c = 0; c < 3; ++c) bgr[y * stride + x * 3 + c] = y < 6 ? kBars[x / 4][c] : uint8_t(x * 16);
      }
    }
  };
  WriteMovie("Bars.avi", bars);
  struct Case {
    const char* golden;
    int32_t x, y, w, h;
  };
  // The first case enlarges 16 x 12 by 2.5 both ways; the second shrinks it by 1.6 across and 2.4
  // down, so the two axes are scaled independently.
  for (const Case& c : {Case{"movie-scaled-up", 4, 4, 40, 30}, Case{"movie-scaled-down", 10, 12, 10, 5}}) {
    Screen screen(48, 40, platform::PixelFormat::Rgb565);
    screen.frame.FillWords(0);
    Movie* movie = Movie_Open(&screen.display, "Bars.avi", c.x, c.y, c.w, c.h);
    Movie_Start(movie);
    // Saved before the comparison, so the picture is there to look at when it does not match.
    screen.frame.Save(c.golden);
    EXPECT_TRUE(testsupport::MatchesGolden(screen.frame, c.golden));
    Movie_Close(movie);
  }
}

TEST_F(MovieTest, TheSoundHoldsTheToneForTheMoviesLengthWhateverTheMasterVolume) {
  MovieDescription tone = PatternMovie(8, 8, 20);
  tone.toneHz = 880;
  WriteMovie("Tone.avi", tone);
  // The movie's sound does not pass through the master volume: with this at 0 the tone must still
  // arrive at the output.
  SoundMasterVolume = 0;
  Screen screen(8, 8, platform::PixelFormat::Rgb565);
  Movie* movie = Movie_Open(&screen.display, "Tone.avi", 0, 0, 8, 8);
  Movie_Start(movie);
  std::vector<int16_t> sound;
  while (Movie_GetState(movie) != kMovieStateEnded) {
    // 4800 frames are a tenth of a second, the length of one picture, so the sound is drawn at the
    // pace of the updates.
    const std::vector<int16_t> share = platform::headless::PullAudio(4800);
    sound.insert(sound.end(), share.begin(), share.end());
    Movie_Update();
  }
  // Four more tenths drain what is still queued and add silence behind it, which also keeps the
  // last window of the crossing count inside the vector.
  for (int i = 0; i < 4; ++i) {
    const std::vector<int16_t> share = platform::headless::PullAudio(4800);
    sound.insert(sound.end(), share.begin(), share.end());
  }
  Movie_Close(movie);
  // The volume is global and outlives the case, so it is put back.
  SoundMasterVolume = 65535;
  std::filesystem::create_directories(testsupport::TestImagesDir() + "/../test-sounds");
  platform::headless::SaveWav(testsupport::TestImagesDir() + "/../test-sounds/movie-tone.wav", sound);
  // Two seconds of sound, 880 Hz throughout (rising zero crossings per
  // tenth of a second), then silence.
  size_t first = sound.size(), last = 0;
  // Steps of two look at the left channel alone; first and last are frame numbers, not sample
  // indexes.
  for (size_t i = 0; i < sound.size(); i += 2) {
    if (sound[i] == 0) continue;
    first = std::min(first, i / 2);
    last = i / 2;
  }
  ASSERT_LT(first, last);
  // The tolerance of 48 frames is one millisecond.
  EXPECT_NEAR(double(last - first), 2.0 * 48000, 48.0);
  for (size_t tenth = 0; tenth < 20; ++tenth) {
    int crossings = 0;
    // Starts one past the window's edge because each step compares a frame with the one before it.
    for (size_t i = first + tenth * 4800 + 1; i < first + (tenth + 1) * 4800; ++i) {
      crossings += sound[(i - 1) * 2] < 0 && sound[i * 2] >= 0;
    }
    // 880 Hz crosses upwards 88 times in a tenth of a second; one more or less depends on where
    // the window cuts the wave.
    EXPECT_NEAR(crossings, 88, 1) << "tenth " << tenth;
  }
}

// The sample set's title movie, full screen at 640 x 480 with its sound.
TEST_F(MovieTest, TheTitleMoviePlaysToItsEnd) {
  WriteTitleMovie(temp.Path());
  Screen screen(640, 480, platform::PixelFormat::Rgb565);
  Movie* movie = Movie_Open(&screen.display, "Title.avi", 0, 0, 640, 480);
  Movie_Start(movie);
  // Starts at 1 because Movie_Start shows the first picture before any update.
  uint32_t frames = 1;
  std::vector<int16_t> sound;
  while (Movie_GetState(movie) != kMovieStateEnded) {
    const std::vector<int16_t> share = platform::headless::PullAudio(3200);
    sound.insert(sound.end(), share.begin(), share.end());
    if (frames == 30) screen.frame.Save("movie-title-frame30");
    Movie_Update();
    // The update that ends the movie shows no new picture and is not counted.
    frames += Movie_GetState(movie) == kMovieStateRunning;
  }
  Movie_Close(movie);
  EXPECT_EQ(frames, 60u);
  const auto loud = std::count_if(sound.begin(), sound.end(), [](int16_t v) { return v > 1000; });
  EXPECT_GT(loud, 10000);
}

// Started in one guarded block and closed in another, a movie leaves the
// frame stack as it found it.
TEST_F(MovieTest, TheFrameStackIsLeftAsItWas) {
  WriteMovie("Pattern.avi", PatternMovie(8, 8, 2));
  Screen screen(8, 8, platform::PixelFormat::Rgb565);
  const size_t used = Catch_UsedWords();
  Movie* movie = nullptr;
  // The movie is started and played out in this block but outlives it: its pointer is held
  // outside, so the second block can close it.
  EXPECT_STATUS(Catch_Try([&] {
                  movie = Movie_Open(&screen.display, "Pattern.avi", 0, 0, 8, 8);
                  Movie_Start(movie);
                  while (Movie_GetState(movie) != kMovieStateEnded) Movie_Update();
                }),
                0);
  EXPECT_STATUS(Catch_Try([&] { Movie_Close(movie); }), 0);
  EXPECT_EQ(Catch_UsedWords(), used);
}

TEST_F(MovieTest, OneMovieAtATime) {
  WriteMovie("Pattern.avi", PatternMovie(8, 8, 3));
  Screen screen(8, 8, platform::PixelFormat::Rgb565);
  Movie* first = Movie_Open(&screen.display, "Pattern.avi", 0, 0, 8, 8);
  // Opening a second movie is allowed; it is the start that claims CurrentMovie.
  Movie* second = Movie_Open(&screen.display, "Pattern.avi", 0, 0, 8, 8);
  Movie_Start(first);
  // The refused start throws and leaves the first movie current and running.
  EXPECT_STATUS(Catch_Try([&] { Movie_Start(second); }), kMovieAlreadyCurrent);
  EXPECT_EQ(CurrentMovie, first);
  EXPECT_STATUS(Catch_Try([&] { Movie_Run(second); }), kMovieNotCurrent);
  Movie_Update();
  EXPECT_EQ(Movie_GetState(first), kMovieStateRunning);
  // Stopped, it starts again from its beginning.
  Movie_Stop(first);
  // Stopping gives up the current place but keeps the movie open, so it can be started again.
  EXPECT_EQ(CurrentMovie, nullptr);
  Movie_Start(first);
  // Frame 1 was on screen before, with B 3, G 50, R 30 at this pixel, or 0x1980. Zero therefore
  // shows that playback went back to frame 0.
  EXPECT_EQ(screen.frame.At(0, 0), 0u);  // frame 0's top left is black
  Movie_Close(second);
  Movie_Close(first);
}

TEST_F(MovieTest, AThrownStatusStopsTheMovie) {
  WriteMovie("Pattern.avi", PatternMovie(8, 8, 3));
  Screen screen(8, 8, platform::PixelFormat::Rgb565);
  Movie* movie = Movie_Open(&screen.display, "Pattern.avi", 0, 0, 8, 8);
  EXPECT_STATUS(Catch_Try([&] {
                  Movie_Start(movie);
                  Status_Throw(Status_Make(0x1234));
                }),
                0x1234);
  // The throw left the block that started the movie, and that stopped it. The Movie itself is
  // still allocated, which is why its sample can be read and it can be started once more below.
  EXPECT_EQ(CurrentMovie, nullptr);
  EXPECT_FALSE(movie->sample);
  // A stop that raises: the movie is stopped all the same, and the close
  // frees it, then passes the status on.
  Movie_Start(movie);
  // Closing a running movie stops it first, and the stop seeks back to the beginning; that seek is
  // the one made to fail.
  platform::InjectFault(platform::FaultKind::MovieSeek, 1, 5);
  EXPECT_STATUS(Catch_Try([&] { Movie_Close(movie); }), kMovieFailed);
  EXPECT_EQ(CurrentMovie, nullptr);
}

TEST_F(MovieTest, OpenFailures) {
  WriteMovie("Movie012.avi", PatternMovie(8, 8, 2));
  Screen screen(8, 8, platform::PixelFormat::Rgb565);
  Movie* movie = Movie_Open(&screen.display, "Movie012.avi", 0, 0, 8, 8);  // 12 characters
  Movie_Close(movie);

  Status s = Catch_Try([&] { Movie_Open(&screen.display, "Missing.avi", 0, 0, 8, 8); });
  ASSERT_EQ(Status_Code(s), kMovieFailed);
  char text[300];
  Status_Describe(text, sizeof text, s);
  // A match at position 0 makes this a prefix test, as the text goes on with a source file and
  // line. The result is -2, no such file, printed as unsigned hex.
  EXPECT_EQ(std::string(text).rfind("Movie Error: No such file or directory (0xfffffffe) from ", 0), 0u) << text;
  // A status kept for inspection belongs to the case, which releases it after its last use.
  Status_Release(s);
  EXPECT_EQ(CurrentMovie, nullptr);

  platform::InjectFault(platform::FaultKind::MemoryAlloc, 0, 1);
  s = Catch_Try([&] { Movie_Open(&screen.display, "Missing.avi", 0, 0, 8, 8); });
  platform::ClearFaults();
  // The file is missing as well, but the lack of memory is what gets reported.
  EXPECT_STATUS(s, kMovieNoMemory);

  // Not a movie, or no pictures in it.
  testsupport::TempFolder();
  std::FILE* f = std::fopen("Junk.avi", "wb");
  std::fputs("RIFF....AVI LIST", f);
  std::fclose(f);
  EXPECT_STATUS(Catch_Try([&] { Movie_Open(&screen.display, "Junk.avi", 0, 0, 8, 8); }), kMovieFailed);

  // A picture size past 4096 in the header is refused.
  {
    std::ifstream in("Movie012.avi", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    const uint32_t wide = 5000;
    // The chunk's tag and size take 8 bytes and the header's own size field 4 more, so the width
    // is at offset 12. The first strf in the file is the picture stream's.
    std::memcpy(&bytes[strf + 12], &wide, 4);  // the bitmap header's width
    std::ofstream("Wide.avi", std::ios::binary) << bytes;
  }
  s = Catch_Try([&] { Movie_Open(&screen.display, "Wide.avi", 0, 0, 8, 8); });
  ASSERT_EQ(Status_Code(s), kMovieFailed);
  EXPECT_EQ(static_cast<const MovieStatus*>(s)->Result(), -1094995529);  // invalid data
  Status_Release(s);

  MovieStatus bare(1, "Movie.cpp", 7);
  bare.Describe(text, sizeof text);
  EXPECT_STREQ(text, "Movie Error: Unknown error (0x1) from Movie.cpp line 7\n");
  // Twelve bytes hold eleven characters and the terminator, so the text is cut right after "Movie
  // Error".
  bare.Describe(text, 12);
  EXPECT_STREQ(text, "Movie Error");
}

// A picture whose packet does not decode (here: cut to a third) is skipped:
// nothing of it is shown, and the next picture follows.
TEST_F(MovieTest, AnUndecodablePacketIsSkipped) {
  WriteMovie("Pattern.avi", PatternMovie(8, 8, 3));
  std::string bytes;
  {
    // The inner block closes the file before it is written again.
    std::ifstream in("Pattern.avi", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The second picture's chunk: "00dc", its size (8 x 8 x 3), the pixels.
  const std::string tag("00dc\xc0\x00\x00\x00", 8);
  // The search restarts one byte after the first picture's chunk and so finds the second one,
  // frame 1.
  const size_t at = bytes.find(tag, bytes.find(tag) + 1);
  ASSERT_NE(at, std::string::npos);
  // This is the low byte of the little-endian size, 0xC0 = 192 before. No bytes are moved, so the
  // positions of the other chunks stay valid.
  bytes[at + 4] = '\x40';  // 64 bytes: a third of a picture
  {
    std::ofstream out("Pattern.avi", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  Screen screen(8, 8, platform::PixelFormat::Rgb565);
  Movie* movie = Movie_Open(&screen.display, "Pattern.avi", 0, 0, 8, 8);
  Movie_Start(movie);
  std::vector<uint8_t> bgr(8 * 8 * 3);
  std::vector<uint16_t> seen;
  // Records what is on screen after the start and after each update. If the damaged frame took a
  // turn of its own, there would be three entries instead of two.
  while (Movie_GetState(movie) != kMovieStateEnded) {
    seen.push_back(screen.frame.At(7, 7));
    Movie_Update();
  }
  Movie_Close(movie);
  std::vector<uint16_t> expected;
  // Frames 0 and 2 are expected, without frame 1 between them; frame 2 gives 0x8547 at this pixel.
  for (uint32_t n : {0u, 2u}) {
    Pattern(n, 8, 8, bgr.data(), 24);
    expected.push_back(Packed(&bgr[(7 * 8 + 7) * 3], platform::PixelFormat::Rgb565));
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(MovieTest, DataFailingHalfWayEndsTheMovie) {
  WriteMovie("Pattern.avi", PatternMovie(64, 48, 30));
  Screen screen(64, 48, platform::PixelFormat::Rgb565);
  Movie* movie = Movie_Open(&screen.display, "Pattern.avi", 0, 0, 64, 48);
  Movie_Start(movie);
  // Armed after the start, so opening and the first picture succeed and the reads fail during
  // playback.
  platform::InjectFault(platform::FaultKind::FileRead, 0, 5);
  int updates = 0;
  // The cap keeps the case from looping for ever if the end state never comes.
  while (Movie_GetState(movie) != kMovieStateEnded && updates < 100) {
    Movie_Update();
    ++updates;
  }
  EXPECT_EQ(Movie_GetState(movie), kMovieStateEnded);
  // Undamaged, 30 pictures need 30 updates to reach the end. Data read before the fault may still
  // be shown, so the count is bounded rather than fixed.
  EXPECT_LT(updates, 30);
  // Cleared before the close, whose rewind may need to read the file again.
  platform::ClearFaults();
  Movie_Close(movie);
}

// Damaged movies end, or fail to open, at once: a first index entry of
// size 0xffffffff (the rewind at the close fails), sound that claims 1 Hz
// (each decoded frame would grow 48000-fold), a sparse zero tail of 3 GB
// (a scan through it would stall a frame for a minute).
TEST_F(MovieTest, DamagedMoviesEndWithoutStallingOrGrowing) {
  testsupport::HangGuard guard(60);
  // Finds a four-character tag at or after a position; npos means it is absent, as with
  // std::string.
  const auto find = [](const std::vector<char>& bytes, const char* tag, size_t from = 0) {
    const auto at = std::search(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end(), tag, tag + 4);
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
  };
  // Writes the low byte first, as AVI files store their numbers: the value 1 in two bytes becomes
  // 01 00.
  const auto put = [](std::vector<char>& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<char>&)> damage;
    uint64_t zeroTail;
  };
  const Case cases[] = {
      {"first index entry of size 0xffffffff",
       [&](std::vector<char>& b) {
         const size_t at = find(b, "idx1");
         ASSERT_NE(at, std::string::npos);
         // Past the tag and size (8) comes the first entry: id, flags and offset take 12 bytes,
         // then its size follows.
         put(b, at + 8 + 12, 0xFFFFFFFFu, 4);
       },
       0},
      {"1 Hz mono sound",
       [&](std::vector<char>& b) {
         // The search starts at the "auds" stream header because the first strf describes the
         // pictures.
         const size_t strf = find(b, "strf", find(b, "auds"));
         ASSERT_NE(strf, std::string::npos);
         put(b, strf + 8 + 2, 1, 2);  // channels
         put(b, strf + 8 + 4, 1, 4);  // frames a second
         put(b, strf + 8 + 8, 2, 4);  // bytes a second
         // Bytes per sample frame: one channel of 16 bits makes 2, which agrees with 2 bytes a
         // second at 1 Hz.
         put(b, strf + 8 + 12, 2, 2);
       },
       0},
      {"zero tail of 3 GB", [](std::vector<char>&) {}, 3ull << 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieDescription made = PatternMovie(64, 48, 20);
    made.toneHz = 880;
    WriteMovie("Damaged.avi", made);
    std::vector<char> bytes;
    {
      std::ifstream in("Damaged.avi", std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    c.damage(bytes);
    std::ofstream("Damaged.avi", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The file grows without its headers being changed, so the zeros lie behind the movie proper.
    if (c.zeroTail) std::filesystem::resize_file("Damaged.avi", bytes.size() + c.zeroTail);
    Screen screen(64, 48, platform::PixelFormat::Rgb565);
    Movie* movie = nullptr;
    // Opening may already throw, in which case the end state is not checked at all; once the movie
    // has opened and started, it has to end within the 200 updates.
    Status s = Catch_Try([&] {
      movie = Movie_Open(&screen.display, "Damaged.avi", 0, 0, 64, 48);
      Movie_Start(movie);
      for (int updates = 0; updates < 200 && Movie_GetState(movie) != kMovieStateEnded; ++updates) {
        platform::headless::PullAudio(3200);
        Movie_Update();
      }
      EXPECT_EQ(Movie_GetState(movie), kMovieStateEnded);
    });
    // Either outcome is accepted, a thrown status or none, so the status is just released.
    Status_Release(s);
    // A close whose rewind fails raises, with the movie freed all the same.
    Status_Release(Catch_Try([&] { Movie_Close(movie); }));
    // The damaged file, up to 3 GB in apparent size, does not stay behind for the rest of the run.
    std::filesystem::remove("Damaged.avi");
  }
}

}  // namespace
