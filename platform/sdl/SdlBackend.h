// The SDL backend's entry points, for the backend chooser.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace platform::sdl {

// The application window, null while there is none.
SDL_Window* CurrentWindow();
// The client size the program gave the window (the frame's size).
void ClientSize(int* width, int* height);

// Starts SDL's video; false (with SDL's reason in `why`) when no display
// can be opened.
bool Start(std::string& why);

// Frees the loaded CD track, before the output closes.
void ReleaseMusic();

int ShowMessageBox(const std::string& title, const std::string& text, uint32_t flags);

}  // namespace platform::sdl
