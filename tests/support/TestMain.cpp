// The test main: forces the headless backend and turns a message box that no
// test expected into a failure.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Headless.h"
#include "platform/MessageBox.h"

namespace testsupport {

void InstallUnexpectedBoxHandler() {
  platform::headless::SetMessageBoxHandler([](const platform::headless::MessageBoxRecord& box) {
    ADD_FAILURE() << "unexpected message box: " << box.title << ": " << box.text;
    return platform::MessageBoxDefaultAnswer(box.flags);
  });
}

}  // namespace testsupport

int main(int argc, char** argv) {
  setenv("ZOLTARIC_PLATFORM", "headless", 1);
  unsetenv("ZOLTARIC_FRAMES");
  // Network probes stay on this machine, and every socket binds there.
  setenv("ZOLTARIC_NET_PROBE", "127.0.0.1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::InstallUnexpectedBoxHandler();
  return RUN_ALL_TESTS();
}
