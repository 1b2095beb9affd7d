// The DirectSound layer's statuses and texts, and the silent run without a
// sound device.
#include "kit/Windows/DSound/DSound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Windows/Sound/Sound.h"
#include "platform/Audio.h"
#include "platform/Fault.h"
#include "platform/SoundBuffer.h"
#include "support/TestSupport.h"

namespace {

// The text is cut to these 128 bytes, which leave ample room for the longest text expected here.
// The status is merely read: whoever got it from DSound_Check still has to release it.
std::string Text(Status s) {
  char text[128];
  Status_Describe(text, sizeof text, s);
  return text;
}

// Result 0 is success and gives a null status. Of the failures listed, 0x8878000A alone gets its
// own code, 0x2202; the rest share 0x2200 and differ by text, and 0x12345678, which has no text of
// its own, falls back to the general one.
TEST(DSoundStatusTest, ResultsBecomeStatusesWithTheLayersTexts) {
  EXPECT_EQ(DSound_Check(0), nullptr);
  struct Case {
    uint32_t result;
    StatusCode code;
    const char* text;
  };
  for (const Case& c : {
           Case{0x8878000A, 0x2202, "Direct Sound Error: Allocated to another client (0x8878000a)\n"},
           Case{0x80004005, 0x2200, "Direct Sound Error: Somethic went wrong (generic) (0x80004005)\n"},
           Case{0x887800A0, 0x2200, "Direct Sound Error: Other appplication has priority (0x887800a0)\n"},
           Case{0x88780096, 0x2200, "Direct Sound Error: Buffer memory lost (0x88780096)\n"},
           Case{0x12345678, 0x2200, "Direct Sound Error: DirectSound failure (0x12345678)\n"},
       }) {
    Status s = DSound_Check(c.result);
    EXPECT_EQ(Status_Code(s), c.code);
    EXPECT_EQ(Text(s), c.text);
    Status_Release(s);
  }
  // Cut to the caller's buffer, still terminated.
  Status s = DSound_Check(0x88780078);
  // Twelve bytes hold eleven characters and the terminator, so the text stops after "Direct Soun".
  char cut[12];
  Status_Describe(cut, sizeof cut, s);
  EXPECT_STREQ(cut, "Direct Soun");
  Status_Release(s);
  // Without memory for the status: the constant 0x2201.
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  s = DSound_Check(0x80004005);
  // The allocation fails, yet what comes back is still a status that can be read and released like
  // the others, so callers need no special path.
  EXPECT_EQ(Status_Code(s), 0x2201u);
  Status_Release(s);
  platform::ClearFaults();
}

// The sink is a plain function without a context argument, so what it gathers lies outside the
// test, which empties it before use.
std::vector<std::string> Reports;
void Record(const char* text, Status) { Reports.push_back(text); }

TEST(DSoundTest, WithoutAnOutputTheFailureIsReportedOnceAndEverySoundSucceedsSilently) {
  // An output left open by an earlier test would keep the module from meeting the injected
  // failure.
  platform::CloseAudio();
  platform::InjectFault(platform::FaultKind::AudioOpen, 1, platform::kAudioUnavailable);
  Reports.clear();
  const StatusReportSink old = Status_SetReportSink(Record);
  ASSERT_STATUS(SoundVoicesModule_Open(), 0);
  // The old sink goes back as soon as the module is open, so later reports do not land in Reports.
  Status_SetReportSink(old);
  EXPECT_EQ(Reports, std::vector<std::string>{"Direct Sound Error: Sound driver unavailable (0x88780078)\n"});
  EXPECT_FALSE(DSound_IsAvailable());

  SoundSample sample{1, 12345, 100, 0, 0};
  SoundVoice* v = nullptr;
  EXPECT_STATUS(Sound_PlayVoice(&v, &sample, {0x10000, 0x10000, 0, 0}, 1), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_STATUS(Sound_PlayOneShot(&sample, {0x10000, 0x10000, 0, 0}), 0);
  EXPECT_STATUS(Sound_ResumeVoice(nullptr), 0);
  EXPECT_STATUS(Sound_SetVoiceParams(nullptr, {0, 0, 0, 0}), 0);
  Sound_StopVoice(nullptr);
  EXPECT_STATUS(Sound_SetMasterVolume(0x8888), 0);
  EXPECT_EQ(SoundMasterVolume, 0x8888u);
  EXPECT_EQ(Sound_VoiceCount(), 0u);
  EXPECT_EQ(sample.buffer, 0u);
  SoundVoicesModule_Close();
  platform::ClearFaults();
  platform::CloseAudio();  // forgets the failed open
}

TEST(DSoundTest, ABufferHoldsItsDataAndTheFrequencyIsClamped) {
  ASSERT_STATUS(DirectSoundModule_Open(), 0);
  ASSERT_TRUE(DSound_IsAvailable());
  const std::vector<int16_t> samples = {1, -2, 3, -4};
  uint32_t buffer = 0;
  ASSERT_STATUS(DSound_CreateBuffer(&buffer, reinterpret_cast<const uint8_t*>(samples.data()), 8), 0);
  EXPECT_EQ(DSound_LiveBufferCount(), 1u);
  uint32_t copy = 0;
  ASSERT_STATUS(DSound_DuplicateBuffer(buffer, &copy), 0);
  // The range is 100 to 100000 Hz: 200000 comes down to 100000 and 3 goes up to 100, both with
  // status 0.
  EXPECT_STATUS(DSound_SetFrequency(copy, 200000), 0);
  uint32_t hz = 0;
  EXPECT_EQ(platform::SoundBuffer_GetFrequency(copy, &hz), platform::kOk);
  EXPECT_EQ(hz, 100000u);
  EXPECT_STATUS(DSound_SetFrequency(copy, 3), 0);
  EXPECT_EQ(platform::SoundBuffer_GetFrequency(copy, &hz), platform::kOk);
  EXPECT_EQ(hz, 100u);
  // Not lost: nothing to restore.
  EXPECT_STATUS(DSound_RestoreBuffer(copy, nullptr, 0), 0);
  EXPECT_STATUS(DSound_CreateBuffer(&buffer, nullptr, 0), 0x2200);  // no empty buffers
  DSound_ReleaseBuffer(copy);
  DSound_ReleaseBuffer(copy);  // unknown now: the failure is dropped
  // The test did not release the first buffer, so a count of 0 afterwards shows that closing the
  // module frees what is left.
  DirectSoundModule_Close();
  EXPECT_EQ(DSound_LiveBufferCount(), 0u);
}

}  // namespace
