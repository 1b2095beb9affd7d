/*
 * Answers which display devices exist: a scripted list if one was set, otherwise a single built-in
 * entry. One mutex guards the list.
 */
#include "platform/DisplayDevices.h"

#include <mutex>
#include <optional>

namespace platform {
namespace {

std::mutex& DevicesMutex() {
  // Never freed, so it stays usable while other statics are being destroyed.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::optional<std::vector<DisplayDeviceInfo>>& ScriptedDevices() {
  static auto* devices = new std::optional<std::vector<DisplayDeviceInfo>>;
  return *devices;
}

}  // namespace

std::vector<DisplayDeviceInfo> EnumerateDisplayDevices() {
  std::lock_guard guard(DevicesMutex());
  // A scripted empty list counts as set and is returned empty.
  if (ScriptedDevices()) return *ScriptedDevices();
  return {{"Primary Display Driver", -1}};
}

namespace headless {

void SetDisplayDevices(std::vector<DisplayDeviceInfo> devices) {
  std::lock_guard guard(DevicesMutex());
  ScriptedDevices() = std::move(devices);
}

void ResetDisplayDevices() {
  std::lock_guard guard(DevicesMutex());
  ScriptedDevices().reset();
}

}  // namespace headless
}  // namespace platform
