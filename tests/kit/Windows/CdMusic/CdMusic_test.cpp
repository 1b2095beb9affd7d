// The CD music over the headless fake disc, on the hand-driven clock.
#include "kit/Windows/CdMusic/CdMusic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/core/App.h"
#include "platform/Audio.h"
#include "platform/CdAudio.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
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

}  // namespace
