// The key and joystick choices of the controls page, kept under the
// settings' "Key Selections" key. This stand-in touches no value and notes
// the key each call was handed.
#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"

void Controls_SaveBindings(platform::RegistryKey* key);
void Controls_LoadBindings(platform::RegistryKey* key);

// "save PATH" and "load PATH", one line per call.
extern std::vector<std::string> ControlsBindingsLog;
