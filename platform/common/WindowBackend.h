// What the window front end shares with its two backends.
#pragma once

#include <string>

#include "platform/Window.h"

namespace platform {

// True once after SIGINT or SIGTERM arrived.
bool TakeTerminationSignal();

namespace headless {
Result CreateWindow(const char* className, int width, int height);
void DestroyWindow();
bool WindowExists();
Result SetWindowTitle(const char* title);
std::string WindowTitle();
bool PeekMessage(WindowMessage& out);
}  // namespace headless

namespace sdl {
Result CreateWindow(const char* className, int width, int height);
void DestroyWindow();
bool WindowExists();
Result SetWindowTitle(const char* title);
std::string WindowTitle();
bool PeekMessage(WindowMessage& out);
}  // namespace sdl

}  // namespace platform
