// The test main: forces the headless backend, offers the 3D device and
// points its GL at Mesa's llvmpipe (unless the environment says otherwise)
// and turns a message box that no test expected into a failure.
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

// The GL driver keeps allocations for the life of the process (the context
// is made once and never destroyed); only its libraries are excused.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa.so\nleak:libEGL.so\nleak:libGLX_mesa.so\nleak:libOpenGL.so\nleak:libglapi.so\n"
         "leak:swrast_dri.so\nleak:libLLVM\n";
}

int main(int argc, char** argv) {
  setenv("ZOLTARIC_PLATFORM", "headless", 1);
  unsetenv("ZOLTARIC_FRAMES");
  // Network probes stay on this machine, and every socket binds there.
  setenv("ZOLTARIC_NET_PROBE", "127.0.0.1", 1);
  // The tests draw through the 3D device on any GL driver, a CPU
  // rasteriser's too; games they start inherit it unless a case says not.
  setenv("ZOLTARIC_3D", "1", 1);
  // No rasteriser threads (faster for small test frames), no shader cache.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::InstallUnexpectedBoxHandler();
  return RUN_ALL_TESTS();
}
