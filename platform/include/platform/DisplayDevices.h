// The display devices of the machine, as the device enumeration lists them:
// a description and an identifier each, the default device first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DisplayDeviceInfo {
  std::string description;
  int32_t identifier;  // -1: the default device
};

// Both backends list one default device unless a test set the list.
std::vector<DisplayDeviceInfo> EnumerateDisplayDevices();

namespace headless {
void SetDisplayDevices(std::vector<DisplayDeviceInfo> devices);
void ResetDisplayDevices();
}  // namespace headless

}  // namespace platform
