#include "kit/core/App.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The data folder is the working directory at start, read once.
const std::string& WorkingDirectory() {
  static const std::string folder = [] {
    std::error_code ec;
    std::string path = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : path;
  }();
  return folder;
}

}  // namespace

const char* AppDataDirectory = WorkingDirectory().c_str();
