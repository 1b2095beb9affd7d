// The headless output: no device; the blocks are mixed when a test pulls
// them.
#include <vector>

#include "../common/AudioBackend.h"
#include "platform/Headless.h"

namespace platform::headless {
namespace {

Result Open() { return kOk; }
void Close() {}

constexpr AudioOps Table{Open, Close};

}  // namespace

const AudioOps& AudioOpsTable() { return Table; }

std::vector<int16_t> PullAudio(uint32_t frames) {
  std::vector<int16_t> block(size_t(frames) * kAudioChannels, 0);
  if (AudioIsOpen()) MixAudioBlock(block.data(), frames);
  return block;
}

}  // namespace platform::headless
