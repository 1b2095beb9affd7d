/*
 * Checks how the DirectDraw layer turns result codes into statuses, stores its options, picks a 3D
 * device, and behaves when creation fails or a surface is lost. Tables of cases drive much of it,
 * with a trace naming the failing row. The status, option and module tests run without the
 * fixture; the others start with the module already open. Injected faults, the option flag and the
 * module's driver are process-wide, so tests outside the fixture put back what they change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DDCallsFixture.h"

namespace {

using platform::FaultKind;
using testsupport::DDCallsTest;

TEST(DDCallsStatus, ErrorNamesAndTheFallback) {
  struct Case {
    uint32_t result;
    const char* name;
  };
  const Case cases[] = {
      {0x887601C2, "Surface Lost"},
      {0x8876021C, "Was Still Drawing"},
      {0x88760232, "DD ALready Created"},
      {0x88760233, "No Directdraw Hardware"},
      {0x88760248, "Unlocking unlocked surface"},
      {0x80070057, "Invalid Parameters"},
      {0x887602BC, "D3DERR_BADMAJORVERSION"},
      {0x887602D7, "D3DERR_TEXTURELOCKED"},
      {0x887602EE, "D3DERR_LIGHT_SET_FAILED"},
      // Direct3D codes between the named ones, and codes of no table.
      {0x887602C1, "DirectDraw failure"},
      {0x887602D6, "DirectDraw failure"},
      {0x887602D9, "DirectDraw failure"},
      {0x80000001, "DirectDraw failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(DDCalls_ErrorName(c.result), c.name);
  }
}

// A status exists only for results with the top bit set: 0x7FFFFFFF gives null, 0x80001234 a
// status. A lost surface has its own code, 0xA04; the other failures here share 0xA00, even one
// whose number is in no table.
TEST(DDCallsStatus, MakeStatusCodesAndDescription) {
  struct Case {
    uint32_t result;
    StatusCode code;  // 0: no status
    const char* text;
  };
  const Case cases[] = {
      {0x00000000, 0, nullptr},
      {0x00000001, 0, nullptr},  // informational success
      {0x7FFFFFFF, 0, nullptr},
      {0x887601C2, 0xA04, "Direct Draw Error: Surface Lost (0x887601c2) from Open.cpp line 42\n"},
      {0x88760078, 0xA00, "Direct Draw Error: Invalid Mode (0x88760078) from Open.cpp line 42\n"},
      {0x80001234, 0xA00, "Direct Draw Error: DirectDraw failure (0x80001234) from Open.cpp line 42\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Status status = DDCalls_MakeStatus(c.result, "Open.cpp", 42);
    if (c.code == 0) {
      EXPECT_EQ(status, nullptr);
      // With a null status there is nothing to describe or release.
      continue;
    }
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->Code(), c.code);
    char text[1000];
    Status_Describe(text, sizeof text, status);
    EXPECT_STREQ(text, c.text);
    Status_Release(status);
  }
}

TEST(DDCallsStatus, LongFileNamesAndSmallBuffersAreCut) {
  // Longer than what a status keeps: of these 300 characters the first 255 are expected back.
  const std::string file(300, 'f');
  Status status = DDCalls_MakeStatus(0x887601C2, file.c_str(), 7);
  ASSERT_NE(status, nullptr);
  const auto* s = dynamic_cast<const DDCallsStatus*>(status);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->File()), file.substr(0, 255));
  EXPECT_EQ(s->ResultCode(), 0x887601C2u);
  EXPECT_EQ(s->Line(), 7);
  char small[12];
  // Filled with a non-zero byte, so the terminator has to come from the describe call: "Direct
  // Draw" is 11 characters, which leaves small[11] for it.
  std::memset(small, 'x', sizeof small);
  Status_Describe(small, sizeof small, status);
  EXPECT_STREQ(small, "Direct Draw");
  Status_Release(status);
}

TEST(DDCallsStatus, NoMemoryGivesTheConstantStatus) {
  // Makes the next allocation fail, so there is no memory for the status itself, yet the caller
  // must still get a non-null one.
  platform::InjectFault(FaultKind::MemoryAlloc, 1, platform::kFail);
  Status status = DDCalls_MakeStatus(0x88760078, "x.cpp", 1);
  // Cleared before the assertions, so that an early return cannot leave the fault to a later test.
  platform::ClearFaults();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Code(), kDDCallsNoMemory);
  // The same call with memory available gives the ordinary code again, so one failure does not
  // stick.
  EXPECT_STATUS(DDCalls_MakeStatus(0x88760078, "x.cpp", 1), 0xA00);
  // The constant status is shared and survives its release.
  Status_Release(status);
  EXPECT_EQ(status->Code(), kDDCallsNoMemory);
}

// The stored flag is the OR of both arguments: (0, 1) stores 1 although system memory was not
// asked for.
TEST(DDCallsOptions, EmulationForcesSystemMemory) {
  struct Case {
    uint8_t systemMemory, emulation, stored;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 1}, Case{1, 1, 1}}) {
    EXPECT_EQ(DDCalls_SetOptions(c.systemMemory, c.emulation), nullptr);
    EXPECT_EQ(DDCallsOptionSystemMemory, c.stored);
  }
  // The flag is global and outlives the test, so it goes back to 0.
  DDCalls_SetOptions(0, 0);
}

// A 3D device description that passes every test, in hardware or software.
platform::Direct3DDeviceInfo Device(uint8_t id, bool hardware) {
  platform::Direct3DDeviceInfo d;
  d.id.bytes[0] = id;
  // Goes into one half of the device, hardware or software; the other half keeps its defaults.
  platform::Direct3DDeviceDesc desc;
  desc.flags = 0x1 | 0x400 | 0x800;
  desc.colourModel = 0x2;
  desc.renderBitDepths = 0x400 | 0x100;
  desc.triMiscCaps = 0x10;
  desc.triSourceBlendCaps = 0x10;
  desc.triDestBlendCaps = 0x20;
  desc.triTextureBlendCaps = 0x80;
  desc.triTextureCaps = 0x1;
  (hardware ? d.hardware : d.software) = desc;
  return d;
}

// Hardware beats software in either order, and among equals the first wins: software 1 then
// hardware 2 gives 2, hardware 3 then 4 gives 3. A device that lacks a needed capability is passed
// over even when nothing else is offered.
TEST_F(DDCallsTest, DeviceChoiceOfTheDriver) {
  auto noDepth16 = Device(9, true);
  // Drops the 0x400 bit that Device() sets and keeps 0x100.
  noDepth16.hardware.renderBitDepths = 0x100;
  auto modulateOnly = Device(10, false);
  modulateOnly.software.triTextureBlendCaps = 0x8;  // needs ONE and ZERO then
  auto modulateWithOneZero = modulateOnly;
  // Adds one bit to each blend mask, 0x10 to 0x12 and 0x20 to 0x21, which turns the rejected
  // device into an accepted one.
  modulateWithOneZero.software.triSourceBlendCaps |= 0x2;
  modulateWithOneZero.software.triDestBlendCaps |= 0x1;
  auto noCullNone = Device(11, true);
  noCullNone.hardware.triMiscCaps = 0;
  struct Case {
    const char* name;
    std::vector<platform::Direct3DDeviceInfo> devices;
    bool found;
    uint8_t id;
    bool hardware;
  };
  const Case cases[] = {
      {"software then hardware", {Device(1, false), Device(2, true)}, true, 2, true},
      {"hardware then software", {Device(2, true), Device(1, false)}, true, 2, true},
      {"first hardware wins", {Device(3, true), Device(4, true)}, true, 3, true},
      {"first software stays without hardware", {Device(5, false), Device(6, false)}, true, 5, false},
      {"no 16-bit rendering", {noDepth16}, false, 0, false},
      {"modulate without one and zero", {modulateOnly}, false, 0, false},
      {"modulate with one and zero", {modulateWithOneZero}, true, 10, false},
      {"no cull-none", {noCullNone}, false, 0, false},
      {"none offered", {}, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto driver = platform::headless::DefaultVideoDriver();
    driver.devices = c.devices;
    platform::headless::SetVideoDrivers({driver});
    // A driver of the test's own, apart from the one the fixture opened, so it is released by hand
    // on each pass.
    DDCallsDriver d{};
    ASSERT_STATUS(d.Create(1, nullptr), 0);
    EXPECT_EQ(d.deviceFound, c.found);
    // When no device was found, the id and the hardware flag are not checked.
    if (c.found) {
      EXPECT_EQ(d.deviceId.bytes[0], c.id);
      EXPECT_EQ(d.deviceHardware, c.hardware);
    }
    d.Release();
  }
}

TEST_F(DDCallsTest, DriverCreationFailuresReleaseWhatWasObtained) {
  for (FaultKind kind : {FaultKind::VideoDriverCreate, FaultKind::VideoDirect3DQuery, FaultKind::VideoCaps,
                         FaultKind::VideoDeviceEnum}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Hits the first call of this kind, so each pass fails at a different step of Create.
    platform::InjectFault(kind, 1, 0x88760233);
    DDCallsDriver d{};
    Status status = d.Create(1, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->Code(), kDDCallsFailed);
    EXPECT_EQ(dynamic_cast<const DDCallsStatus*>(status)->ResultCode(), 0x88760233u);
    Status_Release(status);
    // Release is not called here, so these fields must have been reset by Create's own failure
    // path.
    EXPECT_EQ(d.directDraw, nullptr);
    EXPECT_EQ(d.direct3D, 0);
  }
}

// Uses no fixture, because the fixture would have opened the module before the fault was set.
TEST(DDCallsModuleTest, ModuleDoesNotOpenWithoutADriver) {
  testsupport::CaptureReports reports;
  platform::InjectFault(FaultKind::VideoDriverCreate, 1, 0x88760233);
  Status status = DDCallsModule_Open();
  platform::ClearFaults();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->Code(), kDDCallsFailed);
  Status_Release(status);
  EXPECT_EQ(DDCalls_Driver, nullptr);
  // A failed open leaves the module closed but able to open later.
  ASSERT_STATUS(DDCallsModule_Open(), 0);
  EXPECT_NE(DDCalls_Driver, nullptr);
  EXPECT_EQ(DDCalls_Driver->primary, 1);
  DDCallsModule_Close();
  EXPECT_EQ(DDCalls_Driver, nullptr);
}

// A lost surface that can be restored is reported as still drawing, not as lost. If the restore
// fails, or the mode is wrong, the code comes back unchanged, the display is marked lost and the
// window is minimised. Other failures pass through without touching the display.
TEST_F(DDCallsTest, CheckResultRestoresOrMarksTheDisplayLost) {
  struct Case {
    const char* name;
    uint32_t result;
    bool restoreFails;
    uint32_t returned;
    bool lost;
    StatusCode status;  // of the returned code
  };
  const Case cases[] = {
      {"lost and restored", platform::kSurfaceLost, false, platform::kWasStillDrawing, false, 0xA00},
      {"lost for good", platform::kSurfaceLost, true, platform::kSurfaceLost, true, 0xA04},
      {"wrong mode", platform::kWrongMode, false, platform::kWrongMode, true, 0xA00},
      {"other failure", platform::kInvalidRect, false, platform::kInvalidRect, false, 0xA00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On the heap, because the fixture's teardown deletes displays that are still open, as after
    // an early ASSERT return.
    auto* display = new DDCallsDisplay;
    ASSERT_STATUS(Open(display, Record(640, 480, 0)), 0);
    // An earlier row may have minimised the window, which would spoil the show-state check below.
    platform::SetWindowShowState(platform::AppWindowId(), platform::kShowNormal);
    if (c.result == platform::kSurfaceLost) display->backBuffer->MarkLost();
    if (c.restoreFails) platform::InjectFault(FaultKind::SurfaceRestore, 1, platform::kFail);
    EXPECT_EQ(DDCalls_CheckResult(display, c.result), c.returned);
    platform::ClearFaults();
    EXPECT_EQ(display->lost, c.lost);
    EXPECT_EQ(platform::GetWindowShowState(platform::AppWindowId()),
              c.lost ? platform::kShowMinimised : platform::kShowNormal);
    EXPECT_STATUS(DDCalls_MakeStatus(c.returned, "f", 1), c.status);
    // The restored surface is the current one, and locks again.
    EXPECT_EQ(display->backBuffer->IsLost(), c.restoreFails);
    DDCalls_CloseDisplay(display);
    delete display;
  }
}

}  // namespace
