// A force-feedback stick with the sample set's effect projects, for as long
// as it lives: the projects are written into the folder, which is the
// working folder meanwhile (the force module opens them from there); at the
// end the module and the recording device are reset and the working folder
// is the one before. Its user links the force-feedback module.
#pragma once

#include <filesystem>

#include "EffectProjects.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "platform/Headless.h"

namespace testsupport {

class FeedbackStick {
 public:
  explicit FeedbackStick(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
    WriteEffectProjects(folder);
    platform::headless::ResetHaptics();
    platform::headless::SetHapticDevices({{"Force Stick", 2, 2}});
    opened_ = ForceFeedback_Init(1, nullptr, 0) == 1;
  }
  ~FeedbackStick() {
    ForceFeedback_Reset();
    platform::headless::ResetHaptics();
    std::filesystem::current_path(saved_);
  }
  FeedbackStick(const FeedbackStick&) = delete;
  FeedbackStick& operator=(const FeedbackStick&) = delete;

  // The module found the stick and opened its project.
  bool Opened() const { return opened_; }

 private:
  std::filesystem::path saved_;
  bool opened_ = false;
};

}  // namespace testsupport
