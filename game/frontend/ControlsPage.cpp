#include "game/frontend/ControlsPage.h"

std::vector<std::string> ControlsBindingsLog;

void Controls_SaveBindings(platform::RegistryKey* key) {
  ControlsBindingsLog.push_back("save " + platform::Registry_KeyPath(key));
}

void Controls_LoadBindings(platform::RegistryKey* key) {
  ControlsBindingsLog.push_back("load " + platform::Registry_KeyPath(key));
}
