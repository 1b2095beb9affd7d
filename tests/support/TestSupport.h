// What every test shares.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/core/Status.h"

namespace testsupport {

// A temporary folder for the test, removed afterwards. While it lives every
// XDG_*_HOME points inside it, so settings, saved data and logs stay there.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string ReadFile(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
  std::vector<std::pair<std::string, std::string>> saved_;  // variable, old value ("\0" = unset)
};

class TempFolderTest : public ::testing::Test {
 protected:
  TempFolder temp;
};

// Allows message boxes for its lifetime; they are recorded and answered by
// the queued answers, then by their default button.
class ExpectMessageBoxes {
 public:
  explicit ExpectMessageBoxes(std::vector<int> answers = {});
  ~ExpectMessageBoxes();
  // The boxes shown so far in this scope.
  std::vector<std::string> Texts();
  std::vector<uint32_t> Flags();

 private:
  void Take();
  struct Box {
    std::string title, text;
    uint32_t flags;
  };
  std::vector<Box> boxes_;
};

// Captures status reports for its lifetime instead of showing them.
class CaptureReports {
 public:
  CaptureReports();
  ~CaptureReports();
  const std::vector<std::string>& Texts() const;
  const std::vector<StatusCode>& Codes() const;
};

// Ends the test process if its scope lasts longer than the given seconds:
// a read that blocks (a FIFO, a device) fails the test instead of hanging it.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds = 5);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

// Releases the status and checks its code (0 = success).
::testing::AssertionResult StatusHasCode(const char* expression, const char* codeText, Status status, StatusCode code);

}  // namespace testsupport

#define EXPECT_STATUS(expression, code) \
  EXPECT_PRED_FORMAT2(::testsupport::StatusHasCode, (expression), static_cast<StatusCode>(code))
#define ASSERT_STATUS(expression, code) \
  ASSERT_PRED_FORMAT2(::testsupport::StatusHasCode, (expression), static_cast<StatusCode>(code))
