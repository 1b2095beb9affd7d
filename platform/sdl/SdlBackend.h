// The SDL backend's entry points, for the backend chooser.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace platform::sdl {

// The application window, null while there is none.
SDL_Window* CurrentWindow();
// The client size the program gave the window (the frame's size).
void ClientSize(int* width, int* height);

// Whether a window manager runs on the window's X server (true off X):
// without one nobody acts on a request for full screen.
bool WindowManagerRunning(SDL_Window* window);

// Starts SDL's video; false (with SDL's reason in `why`) when no display
// can be opened.
bool Start(std::string& why);

// Hands a key, mouse or joystick event to the input devices; false for the
// other events.
bool TranslateInput(const SDL_Event& event);
// The mouse moves relative (no pointer, no edges) while full screen.
void SetRelativeMouse(bool relative);

// For tests: one virtual joystick (SDL's own) with 6 axes and 33 buttons.
// Values are SDL's (-32768..32767); the event pump hands device arrivals and
// removals to the input devices.
bool AttachVirtualJoystick();
void SetVirtualJoystick(const int16_t axes[6], uint64_t buttons);
void DetachVirtualJoystick();
void PumpInputEvents();
// Frees the loaded CD track, before the output closes; a load still going
// is given up.
void ReleaseMusic();
// On the main thread once a frame: a track whose load ended is taken, and
// a play asked for while it loaded starts.
void PollMusic();
// For tests: whether a track's load is still going on its thread, and how
// long a load is waited for (ms; < 0: the usual 100 ms).
bool MusicLoading();
void SetMusicLoadWait(int ms);
// For tests: the music volume SDL2_mixer plays at (0..128).
int MusicVolume();
// For tests: one virtual pad (SDL's own, 2 axes, 4 buttons) whose rumble
// motors report each change to felt; false when SDL cannot attach it.
using RumbleFelt = void (*)(uint16_t low, uint16_t high);
bool AttachRumblePad(RumbleFelt felt);
void DetachRumblePad();

int ShowMessageBox(const std::string& title, const std::string& text, uint32_t flags);

}  // namespace platform::sdl
