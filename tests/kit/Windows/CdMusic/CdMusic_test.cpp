// The CD music over the headless fake disc, on the hand-driven clock.
#include "kit/Windows/CdMusic/CdMusic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/App.h"
#include "platform/Audio.h"
#include "platform/CdAudio.h"
#include "platform/Fault.h"
#include "platform/File.h"
#include "platform/Headless.h"
#include "platform/SoundBuffer.h"
#include "support/TestSupport.h"

namespace {

using platform::headless::FakeDisc;
using platform::headless::FakeTrack;

constexpr uint64_t kStartMs = 1'000'000;  // calendar second 1000

class CdMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::ResetFakeDisc();
    platform::ClearFaults();
    platform::headless::SetManualClock(kStartMs);
    ASSERT_STATUS(CdMusicModule_Open(), 0);
  }
  void TearDown() override {
    for (CdMusic* m : musics_) CdMusic_Destroy(m);
    CdMusicModule_Close();
    platform::ClearFaults();
    platform::headless::ResetFakeDisc();
    platform::headless::ReleaseClock();
  }

  // A disc of five audio tracks, track 2 and track 5 3:20 long, the others 4:00.
  static FakeDisc AudioDisc() {
    return FakeDisc{true, {{true, 4, 0}, {true, 3, 20}, {true, 4, 0}, {true, 4, 0}, {true, 3, 20}}};
  }

  CdMusic* Make(uint32_t track) {
    CdMusic* m = nullptr;
    EXPECT_STATUS(CdMusic_Create(&m, CdTrackRequest{0, track}), 0);
    musics_.push_back(m);
    return m;
  }
  static void AdvanceSeconds(uint64_t s) { platform::headless::AdvanceClock(s * 1000); }
  static bool Played(const std::vector<std::string>& calls, const std::string& play) {
    return std::find(calls.begin(), calls.end(), play) != calls.end();
  }

  std::vector<CdMusic*> musics_;
};

TEST_F(CdMusicTest, EmptyDriveAndDataTrackPlayNothing) {
  CdMusic* m = Make(5);
  EXPECT_STATUS(CdMusic_Play(m), 0);
  EXPECT_EQ(CdMusic_Current(), nullptr);
  AdvanceSeconds(5000);
  EXPECT_FALSE(CdMusic_HasTrackEnded());

  platform::headless::SetFakeDisc(FakeDisc{true, {{true, 4, 0}, {false, 30, 0}, {true, 3, 0}}});
  platform::headless::TakeCdCalls();
  EXPECT_STATUS(CdMusic_Play(Make(3)), 0);
  EXPECT_EQ(CdMusic_Current(), nullptr);
  for (const std::string& call : platform::headless::TakeCdCalls()) EXPECT_NE(call.rfind("play", 0), 0u) << call;
}

TEST_F(CdMusicTest, TrackEndsByTimeAndPlaysAgainFromItsStart) {
  platform::headless::SetFakeDisc(AudioDisc());
  CdMusic* m = Make(5);
  ASSERT_STATUS(CdMusic_Play(m), 0);
  EXPECT_EQ(CdMusic_Current(), m);
  EXPECT_TRUE(Played(platform::headless::TakeCdCalls(), "play 0x00000005 to 6"));
  // Playing the current, playing music again does nothing.
  ASSERT_STATUS(CdMusic_Play(m), 0);
  EXPECT_FALSE(Played(platform::headless::TakeCdCalls(), "play 0x00000005 to 6"));

  AdvanceSeconds(202);  // 3:20 + 2 s: the end time, not yet past it
  EXPECT_FALSE(CdMusic_HasTrackEnded());
  AdvanceSeconds(1);
  EXPECT_TRUE(CdMusic_HasTrackEnded());
  AdvanceSeconds(60);
  EXPECT_TRUE(CdMusic_HasTrackEnded());
  CdMusic_ClearTrackEnded();
  EXPECT_FALSE(CdMusic_HasTrackEnded());
  ASSERT_STATUS(CdMusic_Play(m), 0);
  EXPECT_TRUE(Played(platform::headless::TakeCdCalls(), "play 0x00000005 to 6"));
  EXPECT_EQ(CdMusic_Current(), m);
}

// A pause keeps the drive's position; the next play runs from there to the
// start of the next track, and its end time counts only what is left.
TEST_F(CdMusicTest, PauseResumesFromTheKeptPosition) {
  platform::headless::SetFakeDisc(AudioDisc());
  CdMusic* m = Make(2);
  ASSERT_STATUS(CdMusic_Play(m), 0);
  platform::headless::AdvanceClock(90'000 + 12 * 1000 / 75 + 1);  // 02:01:30:12
  ASSERT_STATUS(CdMusic_Pause(m), 0);
  EXPECT_EQ(m->playFrom, 0x0C1E0102u);
  EXPECT_EQ(CdMusic_Current(), nullptr);
  EXPECT_FALSE(platform::headless::CdDeviceOpen());

  AdvanceSeconds(30);
  platform::headless::TakeCdCalls();
  ASSERT_STATUS(CdMusic_Play(m), 0);
  EXPECT_TRUE(Played(platform::headless::TakeCdCalls(), "play 0x0c1e0102 to 3"));
  AdvanceSeconds(112);
  EXPECT_FALSE(CdMusic_HasTrackEnded());
  AdvanceSeconds(1);
  EXPECT_TRUE(CdMusic_HasTrackEnded());
}

TEST_F(CdMusicTest, DriveThatStopsPlayingEndsTheMusic) {
  platform::headless::SetFakeDisc(AudioDisc());
  CdMusic* m = Make(5);
  ASSERT_STATUS(CdMusic_Play(m), 0);
  AdvanceSeconds(201);  // the drive has played the whole track
  CdMusic_ClearTrackEnded();
  ASSERT_STATUS(CdMusic_Pause(m), 0);  // the check finds it stopped: nothing to keep
  EXPECT_EQ(CdMusic_Current(), nullptr);
  EXPECT_EQ(m->playFrom, 5u);
}

TEST_F(CdMusicTest, VolumeReachesOnlyCdAudioDevices) {
  platform::headless::SetAuxDevices({3, platform::kAuxCdAudio, 2, platform::kAuxCdAudio});
  EXPECT_STATUS(CdMusic_SetVolume(0x8888), 0);
  EXPECT_EQ(platform::headless::AuxVolumes(), (std::vector<uint32_t>{0, 0x88888888u, 0, 0x88888888u}));
  // A device whose caps fail is left alone.
  platform::InjectFault(platform::FaultKind::AuxCaps, 2, 1);
  EXPECT_STATUS(CdMusic_SetVolume(0xFFFF), 0);
  EXPECT_EQ(platform::headless::AuxVolumes(), (std::vector<uint32_t>{0, 0x88888888u, 0, 0xFFFFFFFFu}));
}

TEST_F(CdMusicTest, NotificationsThroughTheWindowProcedure) {
  struct Case {
    uint32_t code;
    bool sets;
    bool defaultHandled;
  };
  for (const Case& c : {Case{1, true, false}, Case{4, true, false}, Case{8, true, false}, Case{2, false, false},
                        Case{16, false, true}}) {
    SCOPED_TRACE(c.code);
    CdMusic_ClearTrackEnded();
    platform::headless::TakeDefaultHandled();
    EXPECT_EQ(App_WindowProc({platform::WindowMessageKind::MciNotify, c.code}), 0);
    EXPECT_EQ(CdMusic_HasTrackEnded(), c.sets);
    EXPECT_EQ(!platform::headless::TakeDefaultHandled().empty(), c.defaultHandled);
  }
}

TEST_F(CdMusicTest, FailuresBecomeMusicStatuses) {
  platform::headless::SetFakeDisc(AudioDisc());
  char text[128];
  // With the device's text.
  platform::headless::SetCdErrorText(platform::kCdErrorHardware, "The device is not ready.");
  platform::InjectFault(platform::FaultKind::CdPlay, 1, platform::kCdErrorHardware);
  Status s = CdMusic_Play(Make(5));
  ASSERT_EQ(Status_Code(s), kCdMusicFailed);
  Status_Describe(text, sizeof text, s);
  EXPECT_STREQ(text, "Status:0x00002800 'Music: MCI error <The device is not ready.> encountered'");
  Status_Release(s);
  EXPECT_EQ(CdMusic_Current(), nullptr);

  // Without a text: the number, cut to the buffer.
  platform::InjectFault(platform::FaultKind::CdPlay, 1, 0x123);
  s = CdMusic_Play(Make(5));
  ASSERT_EQ(Status_Code(s), kCdMusicFailed);
  Status_Describe(text, sizeof text, s);
  EXPECT_STREQ(text, "Music: unknown MCI error number 0x123 encountered");
  Status_Describe(text, 10, s);
  EXPECT_STREQ(text, "Music: un");
  Status_Release(s);

  // Without memory for any status: the bare code all the same.
  platform::InjectFault(platform::FaultKind::CdPlay, 1, 0x123);
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 0, 1);
  s = CdMusic_Play(musics_.back());
  platform::ClearFaults();
  EXPECT_STATUS(s, kCdMusicFailed);
}

TEST_F(CdMusicTest, FailedQueriesAreNotReported) {
  platform::headless::SetFakeDisc(AudioDisc());
  // The device cannot be opened: not usable, success.
  platform::InjectFault(platform::FaultKind::CdOpen, 1, platform::kCdErrorHardware);
  EXPECT_STATUS(CdMusic_Play(Make(5)), 0);
  EXPECT_EQ(CdMusic_Current(), nullptr);

  // A failed length query: an hour.
  CdMusic* m = musics_.back();
  platform::InjectFault(platform::FaultKind::CdStatus, 3, platform::kCdErrorHardware);
  ASSERT_STATUS(CdMusic_Play(m), 0);
  EXPECT_EQ(CdMusic_Current(), m);
  AdvanceSeconds(3601);
  EXPECT_TRUE(CdMusic_HasTrackEnded());
}

TEST_F(CdMusicTest, WithoutTheAudioOutputThereIsNoMedia) {
  platform::headless::SetFakeDisc(AudioDisc());
  platform::CloseAudio();
  platform::InjectFault(platform::FaultKind::AudioOpen, 1, platform::kAudioUnavailable);
  EXPECT_STATUS(CdMusic_Play(Make(5)), 0);
  EXPECT_EQ(CdMusic_Current(), nullptr);
  // The failed open is remembered.
  EXPECT_STATUS(CdMusic_Play(musics_.back()), 0);
  EXPECT_EQ(CdMusic_Current(), nullptr);
  platform::CloseAudio();
  EXPECT_STATUS(CdMusic_Play(musics_.back()), 0);
  EXPECT_EQ(CdMusic_Current(), musics_.back());
}

TEST_F(CdMusicTest, DestroyAndShutdownStopTheDevice) {
  platform::headless::SetFakeDisc(AudioDisc());
  CdMusic* m = Make(5);
  ASSERT_STATUS(CdMusic_Play(m), 0);
  musics_.clear();
  CdMusic_Destroy(m);
  EXPECT_EQ(CdMusic_Current(), nullptr);
  EXPECT_FALSE(platform::headless::CdDeviceOpen());

  ASSERT_STATUS(CdMusic_Play(Make(4)), 0);
  CdMusicModule_Close();
  EXPECT_FALSE(platform::headless::CdDeviceOpen());
  EXPECT_EQ(App_WindowProc({platform::WindowMessageKind::MciNotify, 1}), 0);
  EXPECT_FALSE(platform::headless::TakeDefaultHandled().empty());
  ASSERT_STATUS(CdMusicModule_Open(), 0);
}

// The music folder's disc, as a run that records its mix plays it: track 2
// a square wave of +-20000 (96 frames a period), voices from 22050 Hz
// buffers beside it.
class FolderDiscMixTest : public CdMusicTest {
 protected:
  void SetUp() override {
    CdMusicTest::SetUp();
    std::filesystem::create_directories(temp_.Path() / "data/music");
    std::vector<int16_t> square(size_t(2 * platform::kAudioRate) * platform::kAudioChannels);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 2) % 96 < 48 ? 20000 : -20000;
    ASSERT_TRUE(platform::headless::SaveWav((temp_.Path() / "data/music/track02.wav").string(), square));
    platform::SetDataFolder((temp_.Path() / "data").string());
    platform::CloseAudio();
    ASSERT_EQ(platform::OpenAudio(), platform::kOk);
    ASSERT_EQ(platform::SoundDevice_Create(), platform::kOk);
    platform::headless::UseMusicFolderDisc(true);
  }
  void TearDown() override {
    CdMusicTest::TearDown();
    platform::SoundDevice_Release();
    platform::SetDataFolder("");
  }
  // A looping voice of one repeated sample value, at an attenuation.
  static void PlayVoice(int16_t value, int32_t attenuation) {
    uint32_t b = 0;
    ASSERT_EQ(platform::SoundBuffer_Create(&b, 2 * 2205), platform::kOk);
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(platform::SoundBuffer_Lock(b, 0, 2 * 2205, &p1, &n1, &p2, &n2), platform::kOk);
    std::vector<int16_t> samples(2205, value);
    std::memcpy(p1, samples.data(), n1);
    ASSERT_EQ(platform::SoundBuffer_Unlock(b, p1, n1, p2, n2), platform::kOk);
    ASSERT_EQ(platform::SoundBuffer_SetVolume(b, attenuation), platform::kOk);
    ASSERT_EQ(platform::SoundBuffer_Play(b, 1), platform::kOk);
  }
  // The distinct samples of the next 4800 frames, both channels.
  static std::vector<int16_t> Levels() {
    std::vector<int16_t> block = platform::headless::PullAudio(4800);
    std::sort(block.begin(), block.end());
    block.erase(std::unique(block.begin(), block.end()), block.end());
    return block;
  }

 private:
  testsupport::TempFolder temp_;
};

// The game passes its Music setting (0 to 15) in every nibble: the music
// sounds at 128, 59 and 25 of 128 for 15, 7 and 3, as SDL2_mixer plays it.
TEST_F(FolderDiscMixTest, TheMusicVolumeSetsTheTracksLevel) {
  ASSERT_STATUS(CdMusic_Play(Make(2)), 0);
  ASSERT_EQ(CdMusic_Current(), musics_.back());
  const std::pair<uint32_t, int16_t> cases[] = {{0xFFFF, 20000}, {0x7777, 9218}, {0x3333, 3906}, {0xFFFF, 20000}};
  for (const auto& [volume, level] : cases) {
    EXPECT_STATUS(CdMusic_SetVolume(volume), 0);
    EXPECT_EQ(Levels(), (std::vector<int16_t>{int16_t(-level), level})) << volume;
  }
}

// The loudest the game can make: 24 voices at full volume with full-scale
// samples and the music at full volume. No sample reaches full scale
// either way, none wraps to the other sign, and quiet sounds add as they
// are.
TEST_F(FolderDiscMixTest, TheLoudestVoicesAndTheMusicStayBelowFullScaleAndQuietOnesKeepTheirLevel) {
  ASSERT_STATUS(CdMusic_Play(Make(2)), 0);
  ASSERT_STATUS(CdMusic_SetVolume(0x3333), 0);
  // A voice 20 dB down: 32767 x 6554 / 65536.
  PlayVoice(32767, -2000);
  EXPECT_EQ(Levels(), (std::vector<int16_t>{3276 - 3906, 3276 + 3906}));

  platform::SoundDevice_Release();
  ASSERT_EQ(platform::SoundDevice_Create(), platform::kOk);
  ASSERT_STATUS(CdMusic_SetVolume(0xFFFF), 0);
  for (int16_t value : {int16_t(32767), int16_t(-32768)}) {
    SCOPED_TRACE(value);
    for (int v = 0; v < 24; ++v) PlayVoice(value, 0);
    const std::vector<int16_t> levels = Levels();
    // The voices' sum is 24 full scales past the edge, the music's square
    // swings it by 20000 either way: two levels just short of full scale.
    ASSERT_EQ(levels.size(), 2u);
    for (int16_t l : levels) {
      EXPECT_LT(std::abs(int32_t(l)), 32767);
      EXPECT_GT(std::abs(int32_t(l)), 32600);
      EXPECT_EQ(l > 0, value > 0);
    }
    platform::SoundDevice_Release();
    ASSERT_EQ(platform::SoundDevice_Create(), platform::kOk);
  }
}

}  // namespace
