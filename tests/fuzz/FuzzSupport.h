// What the fuzz targets share: a data folder of their own, its files held
// in memory (FuzzFiles.h), a quiet status report sink and the headless
// backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "kit/core/Status.h"

const std::filesystem::path& FuzzFolder();
// Holds bytes as a file of the folder, in memory, with an empty stand-in
// on the disk for the name lookup.
void FuzzWrite(const std::filesystem::path& path, const uint8_t* data, size_t size);
// The bytes held as a file of the folder, to be filled in place.
std::string& FuzzHold(const std::filesystem::path& path);
// Opens the preload module on the folder's data; closes it again when open.
// Returns the status of the open after releasing it.
StatusCode FuzzOpenAndClose(void (*whileOpen)());
