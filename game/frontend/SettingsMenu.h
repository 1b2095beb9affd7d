// The settings' menu actions: the options items step a settings word and
// the display, the sound, the music or the camera takes the new value.
#pragma once

#include <cstdint>
#include <string>

// The display-device item's text: builds the list, clamps the choice and
// gives the description cut to 25 characters, with "..." when it was cut
// there.
std::string Settings_DisplayDeviceText();

// Menu actions (2 down, 3 up, 4 up and wrap) with the item's maximum.
void Settings_StepDisplayDevice(int32_t action);
void Settings_StepResolution(int32_t action, int32_t maximum);
void Settings_StepSoundVolume(int32_t action, int32_t maximum);
void Settings_StepMusicVolume(int32_t action, int32_t maximum);
// Steps a camera setting ("First Person", "Camera Speed" or "Camera": the
// item's value), then the camera takes the settings again.
void Settings_StepCamera(int32_t action, int32_t maximum, int32_t* value);
void Settings_RestoreDefaults();
// Steps a display word ("Colour Depth", "Bilinear Filtering", "Full Screen")
// and reopens the display at the current resolution; a reopen that fails
// puts the value back.
void Settings_StepDisplaySetting(int word, int32_t action, int32_t maximum);
