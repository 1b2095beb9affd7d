// The two pages that open the game: the language choice (mode 0), six
// waving flags on a turning carousel, shown on a first run; and the title
// movie (mode 1), "Title.avi" once per run, which any of a few keys skips,
// handing over to the front end.
#pragma once

#include <cstdint>
#include <vector>

#include "game/base/InputBindings.h"
#include "game/frontend/Screen.h"
#include "kit/core/Module.h"

struct Movie;
class Renderer;

inline constexpr int32_t kLanguageCount = 6;
inline constexpr int32_t kLanguageFadeTime = 1000000;      // microseconds
inline constexpr int32_t kLanguageIdleTimeOut = 30000000;  // microseconds
inline constexpr int32_t kLanguageFlagGraphic = 1184;      // + language
inline constexpr int32_t kLanguageShadowColour = 34;
inline constexpr int32_t kLanguageBackgroundColour = 32;
inline constexpr int32_t kLanguageFlagShade = 16;  // + light 0..16
inline constexpr int32_t kLanguageNameShade = 42;
inline constexpr const char* kTitleMovieFile = "Title.avi";

extern uint8_t LanguageScreenShown;
extern uint8_t TitleMoviePlayed;

// One quad of the flag's strip, in flag coordinates 0..65536: path A's
// previous and new point, then path B's new and previous point.
struct FlagQuad {
  int32_t u[4];
  int32_t v[4];
};
// The strip of quads between the two paths round the flag's square.
const std::vector<FlagQuad>& LanguageScreen_FlagWalk();

class LanguageScreen final : public Screen {
 public:
  LanguageScreen(GameFlow* flow, DisplayHook* hook);
  ~LanguageScreen() override;

  void Update(int32_t step, int32_t elapsed) override;
  void Draw(void* argument) override;
  void Present(void* argument) override;
  int32_t GetKind() const override;
  bool ServesMode(int32_t mode) const override { return mode == 0; }
  void OnLeft() override;
  void OnRight() override;
  // Stores the choice and goes on to the title movie; nothing during the
  // first second.
  void Confirm();

  BindingSet bindings{};
  int32_t language = 0;
  int32_t stepRequest = 0;
  int32_t carouselOffset = 0;  // 65536 a turn
  int32_t clock = 0;           // microseconds
  int32_t idleTime = 0;        // microseconds
  uint32_t shadowColour = 0;
  uint32_t backgroundColour = 0;

 private:
  void DrawFlag(Renderer& renderer, int32_t x0, int32_t y0, int32_t flag, int32_t nearness);
  void DrawShadow(Renderer& renderer, int32_t x0, int32_t y0, int32_t nearness);
};

class TitleMovieScreen final : public Screen {
 public:
  TitleMovieScreen(GameFlow* flow, DisplayHook* hook);
  ~TitleMovieScreen() override;

  void Update(int32_t step, int32_t elapsed) override;
  void Draw(void* argument) override;
  void Present(void*) override {}  // the movie presents its own frames
  int32_t GetKind() const override;
  bool ServesMode(int32_t mode) const override { return mode == 1; }
  void Start();
  void Skip();
  void End();

  BindingSet bindings{};
  uint8_t ended = 0;
  Movie* movie = nullptr;
};

// The title movie's module: the task loop, the game clock and the front end
// it hands over to.
DECLARE_MODULE(TitleMovieModule);
