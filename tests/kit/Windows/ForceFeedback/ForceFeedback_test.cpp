// Force feedback over the headless recording device and the sample set's
// effect projects.
#include "kit/Windows/ForceFeedback/ForceFeedback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EffectProjects.h"
#include "platform/Fault.h"
#include "platform/Haptics.h"
#include "platform/Headless.h"
#include "platform/UserDirs.h"
#include "support/TestSupport.h"

namespace {

using platform::headless::FakeHapticDevice;

class ForceFeedbackTest : public testsupport::TempFolderTest {
 protected:
  // The project files are looked up by bare name in the current folder, so the whole process moves
  // into the temporary folder, where a test can replace or remove them.
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    WriteEffectProjects(temp.Path());
    platform::headless::ResetHaptics();
  }
  // The module lets go of its device before the recording devices are reset, and the process
  // leaves the temporary folder before that is removed.
  void TearDown() override {
    ForceFeedback_Reset();
    platform::headless::ResetHaptics();
    platform::ClearFaults();
    std::filesystem::current_path(saved_);
  }
  // Starts over with one device and returns what Init answered. The calls made by Init, such as
  // the starting of the springs, are thrown away, so a test sees just the calls it causes itself.
  int32_t InitWith(FakeHapticDevice device, uint32_t joysticks = 1) {
    ForceFeedback_Reset();
    platform::headless::SetHapticDevices({device});
    const int32_t r = ForceFeedback_Init(joysticks, nullptr, 0);
    platform::headless::TakeHapticCalls();
    return r;
  }
  static void WriteProject(const char* name, const std::string& text) { std::ofstream(name) << text; }
  static std::vector<std::string> Playing() { return platform::headless::HapticsPlaying(); }

  std::filesystem::path saved_;
};

TEST_F(ForceFeedbackTest, TheDeviceChoosesTheProject) {
  struct Case {
    FakeHapticDevice device;
    const char* project;
    bool ySpring;
  };
  // Three rows share the numbers 4 and 2 and still end with different projects or springs, so the
  // product name counts as well as the numbers.
  const Case cases[] = {
      {{"Any Wheel", 3, 2}, "ZoltWheel.ifr", true},
      {{"One Axis Stick", 2, 1}, "ZoltWheel.ifr", true},
      {{"Gravis XTerminator Force", 4, 2}, "ZoltFF.ifr", true},
      {{"Logitech WingMan Force 3D USB", 4, 2}, "ZoltFF.ifr", false},
      {{"Logitech WingMan Extreme", 4, 2}, "ZoltVibro.ifr", false},
      {{"Rumble Pad", 4, 0}, "ZoltVibro.ifr", false},
      {{"Force Stick", 2, 2}, "ZoltFF.ifr", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device.productName);
    ASSERT_EQ(InitWith(c.device), 1);
    EXPECT_STREQ(ForceFeedback_ProjectName(), c.project);
    // The Y spring is gone where the device has none; the pad's project has no springs.
    EXPECT_EQ(ForceFeedback_Stop(1), c.ySpring ? 1 : 0);
  }
}

TEST_F(ForceFeedbackTest, SpringsStartAndStopAllKeepsThem) {
  platform::headless::SetHapticDevices({{"Force Stick", 2, 2}});
  ASSERT_EQ(ForceFeedback_Init(2, nullptr, 0), 1);
  // Init passes the joystick count on and starts the two springs itself. They are meant to run
  // throughout, which is why StopAll below ends effects 13 and 21 and leaves both springs playing.
  EXPECT_EQ(platform::headless::TakeHapticCalls(),
            (std::vector<std::string>{"devices 2", "start XSpring/0 on 0 x1", "start YSpring/0 on 0 x1"}));
  EXPECT_EQ(ForceFeedback_Play(13, kForceFeedbackDefaultIterations), 1);
  EXPECT_EQ(ForceFeedback_Play(21, kForceFeedbackDefaultIterations), 1);
  EXPECT_EQ(Playing(), (std::vector<std::string>{"XSpring/0", "YSpring/0", "RoadNoise/0", "FireFlames/0"}));
  EXPECT_EQ(ForceFeedback_StopAll(), 1);
  EXPECT_EQ(Playing(), (std::vector<std::string>{"XSpring/0", "YSpring/0"}));
}

// The parameters of an effect's first primitive, the one the setters change. The effect must be
// loaded and hold at least one primitive.
const platform::HapticParams& FirstParams(uint32_t id) {
  return platform::HapticEffectParams(platform::HapticCompoundContained(ForceFeedback_Effect(id), 0));
}

TEST_F(ForceFeedbackTest, SpringStrengthAndCentreAreLimitedAndScaled) {
  WriteProject("ZoltFF.ifr",
               "zoltaric-effects 1\neffect XSpring\n  spring coefficient 5000 saturation 10000\nend\n"
               "effect GuiPop\n  sine magnitude 100 period 10\nend\n");
  ASSERT_EQ(InitWith({"Force Stick", 2, 2}), 1);
  EXPECT_DOUBLE_EQ(ForceSpringScale, 0.5);
  // The scale comes from the project's coefficient: 5000 / 10000 = 0.5. Strength 150 is limited to
  // 100 percent, and 100 * 100 * 0.5 = 5000. The centre is limited to 10000 either way, so 20000
  // and -20000 become 10000 and -10000.
  EXPECT_EQ(ForceFeedback_SetSpring(0, 150, 20000, -20000), 1);
  EXPECT_EQ(platform::headless::TakeHapticCalls(), std::vector<std::string>{"update XSpring/0"});
  const platform::HapticParams& p = FirstParams(0);
  EXPECT_EQ(p.positiveCoefficient, 5000);
  EXPECT_EQ(p.negativeCoefficient, 5000);
  EXPECT_EQ(p.positiveSaturation, 10000);
  EXPECT_EQ(p.negativeSaturation, 10000);
  EXPECT_EQ(p.centreX, 10000);
  EXPECT_EQ(p.centreY, -10000);
  EXPECT_EQ(p.deadBand, 0);  // unchanged
  // A periodic first effect is no spring: nothing changes, still 1.
  EXPECT_EQ(ForceFeedback_SetSpring(25, 50, 0, 0), 1);
  EXPECT_TRUE(platform::headless::TakeHapticCalls().empty());

  WriteProject("ZoltFF.ifr", "zoltaric-effects 1\neffect XSpring\n  spring coefficient 25000\nend\n");
  ASSERT_EQ(InitWith({"Force Stick", 2, 2}), 1);
  // A coefficient of 25000 would give 2.5, but the scale stops at 1.0; strength 33 then gives 33 *
  // 100 = 3300.
  EXPECT_DOUBLE_EQ(ForceSpringScale, 1.0);
  ForceFeedback_SetSpring(0, 33, 0, 0);
  EXPECT_EQ(FirstParams(0).positiveCoefficient, 3300);
}

TEST_F(ForceFeedbackTest, PlayWritesItsIterationsToTheDebugLog) {
  ASSERT_EQ(InitWith({"Force Stick", 2, 2}), 1);
  const auto log = platform::StateDir() / "debug.log";
  EXPECT_EQ(ForceFeedback_Play(15, kForceFeedbackDefaultIterations), 1);
  // The default count writes nothing; the explicit count of 3 below does. The second play also
  // stops the running effect before it starts it anew, which the recorded calls show.
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_EQ(ForceFeedback_Play(15, 3), 1);
  EXPECT_EQ(
      platform::headless::TakeHapticCalls(),
      (std::vector<std::string>{"start FireBullets/0 on 0 x1", "stop FireBullets/0", "start FireBullets/0 on 0 x3"}));
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "ITERATIONS = 3\tEFFECT NAME = FireBullets\n");
}

TEST_F(ForceFeedbackTest, DirectionalIdleAndPeriodicCalls) {
  WriteProject("ZoltFF.ifr",
               "zoltaric-effects 1\n"
               "effect DirectionalDamage iterations 4\n  constant magnitude 9000 duration 200 direction 0 -1\nend\n"
               "effect RoadNoise\n  sine magnitude 1000 period 25 offset 7 phase 90 envelope 1 2 3 4\n"
               "  constant magnitude 5\nend\n"
               "effect GuiPop\n  constant magnitude 2500 duration 30\nend\n");
  ASSERT_EQ(InitWith({"Force Stick", 2, 2}), 1);
  // Directional: x and y on the first primitive, the project's own count for 0.
  EXPECT_EQ(ForceFeedback_PlayDirectional(8, 300, -400, 0), 1);
  EXPECT_EQ(FirstParams(8).directionX, 300);
  EXPECT_EQ(FirstParams(8).directionY, -400);
  EXPECT_EQ(FirstParams(8).duration, 200);
  EXPECT_EQ(platform::headless::TakeHapticCalls(), std::vector<std::string>{"start DirectionalDamage/0 on 0 x4"});
  EXPECT_EQ(ForceFeedback_PlayDirectional(8, 1, 1, 2), 1);
  EXPECT_EQ(platform::headless::TakeHapticCalls().back(), "start DirectionalDamage/0 on 0 x2");

  // If idle: a playing effect is not restarted; a finished one is.
  platform::headless::SetManualClock(50'000);
  EXPECT_EQ(ForceFeedback_PlayIfIdle(25), 1);
  EXPECT_EQ(platform::headless::TakeHapticCalls(), std::vector<std::string>{"start GuiPop/0 on 0 x1"});
  EXPECT_EQ(ForceFeedback_PlayIfIdle(25), 1);
  EXPECT_TRUE(platform::headless::TakeHapticCalls().empty());
  platform::headless::AdvanceClock(30);
  EXPECT_EQ(ForceFeedback_PlayIfIdle(25), 1);
  EXPECT_EQ(platform::headless::TakeHapticCalls().back(), "start GuiPop/0 on 0 x1");
  platform::headless::ReleaseClock();

  // Periodic: magnitude and period, the rest and the envelope kept.
  EXPECT_EQ(ForceFeedback_SetPeriodic(13, 20, 6000), 1);
  const platform::HapticParams& p = FirstParams(13);
  EXPECT_EQ(p.magnitude, 6000);
  EXPECT_EQ(p.period, 20);
  EXPECT_EQ(p.offset, 7);
  EXPECT_EQ(p.phase, 90);
  EXPECT_TRUE(p.hasEnvelope);
  EXPECT_EQ(p.envelope.fadeTime, 4);
  // Another first type: nothing, still 1.
  EXPECT_EQ(ForceFeedback_SetPeriodic(25, 20, 6000), 1);
  EXPECT_EQ(FirstParams(25).magnitude, 2500);
}

TEST_F(ForceFeedbackTest, WithoutDeviceProjectOrEffectEverythingAnswersZero) {
  // Adds up the six calls' answers. They answer 0 or 1, so a sum of 0 means that none of them
  // acted.
  auto everyCall = [](uint32_t id) {
    return ForceFeedback_Play(id, 1) + ForceFeedback_PlayDirectional(id, 1, 1, 1) + ForceFeedback_PlayIfIdle(id) +
           ForceFeedback_Stop(id) + ForceFeedback_SetSpring(id, 50, 0, 0) + ForceFeedback_SetPeriodic(id, 10, 10);
  };
  ForceFeedback_Reset();
  EXPECT_EQ(ForceFeedback_Init(2, nullptr, 0), 0);  // no device
  for (uint32_t id : {0u, 13u, 25u}) EXPECT_EQ(everyCall(id), 0);

  std::filesystem::remove("ZoltFF.ifr");
  EXPECT_EQ(InitWith({"Force Stick", 2, 2}), 0);  // missing project
  EXPECT_EQ(everyCall(0), 0);

  // One mistake per text: nothing at all, a wrong version, a missing end, a missing number, an
  // unknown field, a name used twice, a field of another primitive type, an overlong name, and a
  // primitive outside an effect. The whole project is refused, so not even effect 25 can be
  // played.
  const char* malformed[] = {
      "",
      "zoltaric-effects 2\n",
      "zoltaric-effects 1\neffect GuiPop\n  constant magnitude 1\n",
      "zoltaric-effects 1\neffect GuiPop\n  constant magnitude\nend\n",
      "zoltaric-effects 1\neffect GuiPop\n  constant speed 4\nend\n",
      "zoltaric-effects 1\neffect GuiPop\nend\neffect GuiPop\nend\n",
      "zoltaric-effects 1\neffect GuiPop\n  spring magnitude 4\nend\n",
      "zoltaric-effects 1\neffect AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\nend\n",
      "zoltaric-effects 1\nconstant magnitude 1\n",
  };
  for (const char* text : malformed) {
    SCOPED_TRACE(text);
    WriteProject("ZoltFF.ifr", text);
    EXPECT_EQ(InitWith({"Force Stick", 2, 2}), 0);
    EXPECT_EQ(everyCall(25), 0);
  }
  // A project without the name, and ids past 25.
  WriteProject("ZoltFF.ifr", "zoltaric-effects 1\neffect GuiPop\n  constant magnitude 1\nend\n");
  ASSERT_EQ(InitWith({"Force Stick", 2, 2}), 1);
  // Id 13 is within range but has no effect in this project. The largest unsigned value is tried
  // too, as it would slip past a signed comparison as -1.
  EXPECT_EQ(everyCall(13), 0);
  EXPECT_EQ(everyCall(26), 0);
  EXPECT_EQ(everyCall(0xFFFFFFFFu), 0);
  EXPECT_EQ(ForceFeedback_Play(25, kForceFeedbackDefaultIterations), 1);
  // A device failing the start answers 0.
  platform::InjectFault(platform::FaultKind::HapticsStart, 1, platform::kFail);
  EXPECT_EQ(ForceFeedback_Play(25, kForceFeedbackDefaultIterations), 0);
}

// An effect project that cannot be opened leaves the device without effects
// at once, and the log says which file and why.
TEST_F(ForceFeedbackTest, AProjectThatCannotBeOpenedIsNamedWithWhy) {
  // Opening a FIFO to read can block until a writer turns up, so the guard keeps a blocking open
  // from stalling the test run.
  testsupport::HangGuard guard;
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string why;
  };
  const Case cases[] = {
      {"FIFO", [] { ASSERT_EQ(mkfifo("ZoltFF.ifr", 0644), 0); }, "not a regular file"},
      {"folder", [] { std::filesystem::create_directory("ZoltFF.ifr"); }, "not a regular file"},
      {"over the cap", [] { WriteProject("ZoltFF.ifr", std::string(64 * 1024 + 1, '#')); }, "larger than 65536 bytes"},
  };
  const auto log = platform::StateDir() / "debug.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name may be a plain file, a FIFO or a folder from the row before, and remove_all takes
    // each of them. The log goes as well, so that the text found below was written for this row.
    std::filesystem::remove_all("ZoltFF.ifr");
    std::filesystem::remove(log);
    c.make();
    EXPECT_EQ(InitWith({"Force Stick", 2, 2}), 0);
    std::ifstream in(log);
    const std::string said(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(said.find("ZoltFF.ifr: cannot be opened: ZoltFF.ifr (" + c.why + ")"), std::string::npos) << said;
  }
}

}  // namespace
