// The SDL output: SDL2_mixer opens the one device, in the output's format
// exactly; its music is the CD music, and the project's mixer adds the
// voices and streams in SDL2_mixer's post-mix callback. No chunk channels:
// SDL2_mixer mixes nothing of its own but the music.
#include <SDL.h>
#include <SDL_mixer.h>

#include "../common/AudioBackend.h"
#include "SdlBackend.h"

namespace platform::sdl {
namespace {

void PostMix(void*, Uint8* stream, int bytes) {
  MixAudioBlock(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / (kAudioChannels * 2));
}

Result Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kAudioUnavailable;
  Mix_Init(MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3);
  if (Mix_OpenAudioDevice(kAudioRate, AUDIO_S16SYS, kAudioChannels, 1024, nullptr, 0) != 0) {
    SDL_Log("audio output: %s", Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return kAudioUnavailable;
  }
  Mix_AllocateChannels(0);
  Mix_SetPostMix(PostMix, nullptr);
  return kOk;
}

void Close() {
  ReleaseMusic();
  Mix_SetPostMix(nullptr, nullptr);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

constexpr AudioOps Table{Open, Close};

}  // namespace

const AudioOps& AudioOpsTable() { return Table; }

}  // namespace platform::sdl
