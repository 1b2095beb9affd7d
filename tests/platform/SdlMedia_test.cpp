// CD music, a movie, a sound buffer and force feedback on the SDL backend:
// the music, the movie's sound and the buffers share the one output (SDL's
// disk audio driver writes what it plays into a file of the test's folder);
// a virtual joystick with rumble is a pad. Runs when a display is available
// (CI gives it Xvfb) and says it skipped otherwise.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EffectProjects.h"
#include "MovieWriter.h"
#include "SdlBackend.h"
#include "kit/Windows/CdMusic/CdMusic.h"
#include "kit/Windows/DSound/DSound.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/movie/Movie.h"
#include "kit/core/Catch.h"
#include "kit/core/Status.h"
#include "platform/Audio.h"
#include "platform/CdAudio.h"
#include "platform/File.h"
#include "platform/Platform.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("zoltaric-sdl-media-" + std::to_string(getpid()));
    fs::create_directories(f / "home");
    return f;
  }();
  return folder;
}

class SdlMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset): the SDL media runs are skipped";
    if (platform::ActiveBackend() != platform::Backend::Sdl) GTEST_SKIP() << "SDL cannot open the display";
    saved_ = fs::current_path();
    fs::current_path(Folder());
  }
  void TearDown() override {
    if (!saved_.empty()) fs::current_path(saved_);
  }
  fs::path saved_;
};

// The strength of one frequency in a stretch of mono samples (Goertzel).
// The left samples of the 16-bit stereo file SDL's disk audio driver wrote.
std::vector<int16_t> LeftChannel() {
  std::ifstream in(Folder() / "audio.raw", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> left;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    left.push_back(static_cast<int16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  return left;
}

double Strength(const std::vector<int16_t>& left, size_t from, size_t count, double hz) {
  const double k = 2 * std::cos(2 * M_PI * hz / platform::kAudioRate);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < from + count && i < left.size(); ++i) {
    const double s = left[i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2) / double(count);
}

// The tracks and the movie lie in the data folder the game found, not in
// the working folder: the music is looked for there after the game path.
TEST_F(SdlMedia, TrackTwoAndTheTitleMovieShareTheOneOutput) {
  const fs::path data = Folder() / "data";
  fs::create_directories(data);
  platform::SetDataFolder(data.string());
  ASSERT_EQ(CdMusicModule_Open(), nullptr);
  CdMusic* music = nullptr;
  ASSERT_EQ(CdMusic_Create(&music, CdTrackRequest{1, 2}), nullptr);
  // No music folder: silence, and success.
  ASSERT_FALSE(fs::exists(data / "music"));
  ASSERT_EQ(CdMusic_Play(music), nullptr);
  EXPECT_EQ(CdMusic_Current(), nullptr);

  WriteTitleMovie(data);
  // Track 2 a steady tone, which the mix below is searched for.
  fs::create_directories(data / "music");
  WriteToneTrack(data / "music" / "track02.ogg", 330, 20);
  ASSERT_FALSE(fs::exists(fs::current_path() / "music"));
  // A track without its file fails.
  CdMusic* missing = nullptr;
  ASSERT_EQ(CdMusic_Create(&missing, CdTrackRequest{1, 7}), nullptr);
  const Status failed = CdMusic_Play(missing);
  EXPECT_EQ(Status_Code(failed), kCdMusicFailed);
  Status_Release(failed);
  CdMusic_Destroy(missing);

  ASSERT_EQ(CdMusic_Play(music), nullptr);
  EXPECT_EQ(CdMusic_Current(), music);
  // The CD-audio volume is the music's.
  EXPECT_EQ(CdMusic_SetVolume(0x8888), nullptr);
  EXPECT_EQ(platform::sdl::MusicVolume(), 68);
  EXPECT_EQ(CdMusic_SetVolume(0xFFFF), nullptr);
  EXPECT_EQ(platform::sdl::MusicVolume(), 128);

  platform::Surface back(320, 240, platform::PixelFormat::Rgb565);
  DDCallsDisplay device;
  DDCalls_InitDisplay(&device, &back);
  Display display(DisplaySettings{320, 240, 0, 16, 0, 0, 1, 0, 0, 0, 0});
  display.device = &device;
  const Status s = Catch_Try([&] {
    Movie* movie = Movie_Open(&display, "Title.avi", 0, 0, 320, 240);
    Movie_Start(movie);
    while (Movie_GetState(movie) != kMovieStateEnded) Movie_Update();
    Movie_Close(movie);
  });
  display.device = nullptr;
  EXPECT_EQ(s, nullptr);
  CdMusic_Destroy(music);
  CdMusicModule_Close();
  EXPECT_EQ(platform::AudioDeviceOpens(), 1u);
  platform::CloseAudio();

  platform::SetDataFolder("");
  const std::vector<int16_t> left = LeftChannel();
  ASSERT_GT(left.size(), size_t(3 * platform::kAudioRate)) << "the output wrote too little";
  // A second from the middle of the movie holds both tones, and not a third.
  const size_t from = left.size() / 2 - platform::kAudioRate / 2;
  const double music330 = Strength(left, from, platform::kAudioRate, 330);
  const double movie880 = Strength(left, from, platform::kAudioRate, 880);
  const double none600 = Strength(left, from, platform::kAudioRate, 600);
  EXPECT_GT(music330, 3000.0);
  EXPECT_GT(movie880, 1000.0);
  EXPECT_LT(none600, 100.0);
}

// A looping voice's duplicate plays through the post-mix callback while the
// main thread moves its pan and volume.
TEST_F(SdlMedia, ABufferPlaysInTheOneOutputWhileTheMainThreadMovesIt) {
  ASSERT_EQ(DirectSoundModule_Open(), nullptr);
  ASSERT_TRUE(DSound_IsAvailable());
  std::vector<int16_t> tone(22050);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000 * i / 22050.0));
  uint32_t buffer = 0, voice = 0;
  ASSERT_EQ(DSound_CreateBuffer(&buffer, reinterpret_cast<const uint8_t*>(tone.data()), 44100), nullptr);
  ASSERT_EQ(DSound_DuplicateBuffer(buffer, &voice), nullptr);
  ASSERT_EQ(DSound_Play(voice, 1), nullptr);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(DSound_SetPan(voice, (i % 20) * 100 - 1000), nullptr);
    EXPECT_EQ(DSound_SetVolume(voice, -(i % 10) * 10), nullptr);
    usleep(10000);
  }
  EXPECT_EQ(DSound_Stop(voice), nullptr);
  DSound_ReleaseBuffer(voice);
  DSound_ReleaseBuffer(buffer);
  DirectSoundModule_Close();
  platform::CloseAudio();

  const std::vector<int16_t> left = LeftChannel();
  ASSERT_GT(left.size(), size_t(platform::kAudioRate / 2)) << "the output wrote too little";
  const size_t from = left.size() / 2 - platform::kAudioRate / 4;
  EXPECT_GT(Strength(left, from, platform::kAudioRate / 4, 1000), 2000.0);
  EXPECT_LT(Strength(left, from, platform::kAudioRate / 4, 600), 100.0);
}

// A RIFF WAVE of a second of silence with the format chunk's fields given.
std::vector<uint8_t> Wav(uint16_t encoding, uint16_t channels, uint32_t rate, uint16_t bits) {
  std::vector<uint8_t> w;
  const auto put = [&w](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) w.push_back(uint8_t(v >> (8 * i)));
  };
  const auto tag = [&w](const char* t) { w.insert(w.end(), t, t + 4); };
  const uint32_t data = 8000;
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(encoding, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * (bits / 8), 4);
  put(channels * (bits / 8), 2);
  put(bits, 2);
  tag("data");
  put(data, 4);
  w.resize(w.size() + data, 0);
  return w;
}

// Damaged tracks: each play ends within 5 s, with the device's error naming
// the file where the track cannot play, and nothing crashes in the mixer.
TEST_F(SdlMedia, DamagedTracksFailOrPlayWithinSeconds) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const fs::path&)> make;
    bool refused;
  };
  const auto bytes = [](std::vector<uint8_t> b) {
    return [b](const fs::path& p) {
      std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
  };
  const Case cases[] = {
      {"no channels", "track05.wav", bytes(Wav(1, 0, 22050, 16)), true},
      {"rate of 4 GHz", "track05.wav", bytes(Wav(1, 2, 0xFFFFFFF0u, 16)), true},
      {"rate of 0", "track05.wav", bytes(Wav(1, 2, 0, 16)), true},
      {"no bits", "track05.wav", bytes(Wav(1, 2, 22050, 0)), true},
      {"an unknown encoding", "track05.wav", bytes(Wav(0x55, 2, 22050, 16)), true},
      {"cut in its header", "track05.wav", bytes([] {
         std::vector<uint8_t> w = Wav(1, 2, 22050, 16);
         w.resize(30);
         return w;
       }()),
       true},
      {"a FIFO", "track05.ogg", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, true},
      {"a folder", "track05.ogg", [](const fs::path& p) { fs::create_directory(p); }, true},
      {"a tone with a 900 MB zero tail", "track05.ogg",
       [](const fs::path& p) {
         WriteToneTrack(p, 440, 2);
         fs::resize_file(p, fs::file_size(p) + (900ull << 20));
       },
       false},
      {"a sound of 3 GB", "track05.wav",
       [&](const fs::path& p) {
         bytes(Wav(1, 2, 22050, 16))(p);
         fs::resize_file(p, 3ull << 30);
       },
       true},
  };
  ASSERT_EQ(CdMusicModule_Open(), nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = Folder() / ("damaged" + std::to_string(n++));
    fs::create_directories(at / "music");
    // Track 2 says the disc holds music; track 5 is the damaged one.
    WriteToneTrack(at / "music" / "track02.ogg", 330, 1);
    c.make(at / "music" / c.file);
    fs::current_path(at);
    CdMusic* music = nullptr;
    ASSERT_EQ(CdMusic_Create(&music, CdTrackRequest{1, 5}), nullptr);
    const auto start = std::chrono::steady_clock::now();
    const Status s = CdMusic_Play(music);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    if (c.refused) {
      EXPECT_EQ(Status_Code(s), kCdMusicFailed);
      char text[200] = {};
      Status_Describe(text, sizeof text, s);
      EXPECT_NE(std::string(text).find(c.file), std::string::npos) << text;
    }
    Status_Release(s);
    CdMusic_Destroy(music);
    fs::current_path(Folder());
    fs::remove_all(at);
  }
  CdMusicModule_Close();
  platform::CloseAudio();
}

// A track loads on a thread of its own: with no wait at all, a play asked
// for while its track loads starts when the load ends; a load that fails
// there (a damaged stream, a zero tail longer than a load may read) says
// why naming the file and leaves the drive stopped; a stop gives up a long
// load at once. The drive is "playing" while it loads.
TEST_F(SdlMedia, ATrackLoadsOffTheMainThreadAndPlaysWhenItEnds) {
  const fs::path at = Folder() / "loading";
  fs::create_directories(at / "music");
  WriteToneTrack(at / "music" / "track02.ogg", 330, 2);
  WriteToneTrack(at / "music" / "track05.ogg", 440, 2);
  fs::resize_file(at / "music" / "track05.ogg", fs::file_size(at / "music" / "track05.ogg") + (900ull << 20));
  std::ofstream(at / "music" / "track06.ogg", std::ios::binary) << "OggS" << std::string(200, '\x5a');
  fs::current_path(at);
  platform::sdl::SetMusicLoadWait(0);
  ASSERT_EQ(CdMusicModule_Open(), nullptr);
  const auto mode = [] {
    char answer[32] = {};
    EXPECT_EQ(platform::CdSendString("status cdaudio mode", answer, sizeof answer), platform::kOk);
    return std::string(answer);
  };
  // The frames that pass while the load goes on, 5 s at most.
  const auto untilLoaded = [] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::sdl::MusicLoading() && std::chrono::steady_clock::now() < end) {
      platform::sdl::PollMusic();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !platform::sdl::MusicLoading();
  };
  CdMusic* music = nullptr;
  ASSERT_EQ(CdMusic_Create(&music, CdTrackRequest{1, 2}), nullptr);
  ASSERT_EQ(CdMusic_Play(music), nullptr);
  EXPECT_EQ(CdMusic_Current(), music);
  EXPECT_EQ(mode(), "playing");
  ASSERT_TRUE(untilLoaded());
  EXPECT_EQ(mode(), "playing");
  EXPECT_EQ(CdMusic_Current(), music);
  CdMusic_Destroy(music);
  EXPECT_EQ(mode(), "stopped");

  for (const char* file : {"track06.ogg", "track05.ogg"}) {
    SCOPED_TRACE(file);
    CdMusic* damaged = nullptr;
    ASSERT_EQ(CdMusic_Create(&damaged, CdTrackRequest{1, static_cast<uint32_t>(file[6] - '0')}), nullptr);
    testing::internal::CaptureStderr();
    // A load that fails before the play's wait ends fails the play itself,
    // which says why in its status; one that fails later says it once it ends.
    Status played = CdMusic_Play(damaged);
    ASSERT_TRUE(untilLoaded());
    EXPECT_EQ(mode(), "stopped");
    std::string said = testing::internal::GetCapturedStderr();
    if (played) {
      char text[512] = {};
      Status_Describe(text, sizeof text, played);
      Status_Release(played);
      said += text;
    }
    EXPECT_NE(said.find(file), std::string::npos) << said;
    CdMusic_Destroy(damaged);
  }

  CdMusic* slow = nullptr;
  ASSERT_EQ(CdMusic_Create(&slow, CdTrackRequest{1, 5}), nullptr);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(CdMusic_Play(slow), nullptr);
  CdMusic_Destroy(slow);
  EXPECT_FALSE(platform::sdl::MusicLoading());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  CdMusicModule_Close();
  platform::sdl::SetMusicLoadWait(-1);
  platform::CloseAudio();
  fs::current_path(Folder());
  fs::remove_all(at);
}

struct Rumbles {
  int calls = 0;
  uint16_t low = 0, high = 0;
};
Rumbles Felt;

void RecordRumble(uint16_t low, uint16_t high) {
  ++Felt.calls;
  Felt.low = low;
  Felt.high = high;
}

TEST_F(SdlMedia, AVirtualPadWithRumbleFeelsGuiPop) {
  WriteEffectProjects(Folder());
  ASSERT_TRUE(platform::sdl::AttachRumblePad(RecordRumble));
  ASSERT_EQ(ForceFeedback_Init(1, nullptr, 0), 1);
  EXPECT_STREQ(ForceFeedback_ProjectName(), "ZoltVibro.ifr");
  EXPECT_EQ(ForceFeedback_Play(25, kForceFeedbackDefaultIterations), 1);
  EXPECT_EQ(Felt.calls, 1);
  EXPECT_EQ(Felt.high, 30000);
  EXPECT_EQ(ForceFeedback_Stop(25), 1);
  EXPECT_EQ(Felt.calls, 2);
  EXPECT_EQ(Felt.high, 0);
  ForceFeedback_Reset();
  platform::sdl::DetachRumblePad();
}

}  // namespace

// SDL, X and D-Bus keep allocations to the end of the process; the headless
// tests check the layers' own for leaks.
extern "C" int __lsan_is_turned_off() { return 1; }

int main(int argc, char** argv) {
  setenv("ZOLTARIC_PLATFORM", "sdl", 1);
  // The output's device is SDL's disk driver, writing into the test's folder.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (Folder() / "audio.raw").c_str(), 1);
  // Nothing of the user's: no music folder in the game path.
  setenv("XDG_DATA_HOME", (Folder() / "home").c_str(), 1);
  setenv("XDG_STATE_HOME", (Folder() / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Folder() / "home").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(Folder(), ec);
  return result;
}
