// What the fuzz targets share: a data folder of their own, a quiet status
// report sink and the headless backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "kit/core/Status.h"

const std::filesystem::path& FuzzFolder();
void FuzzWrite(const std::filesystem::path& path, const uint8_t* data, size_t size);
// Opens the preload module on the folder's data; closes it again when open.
// Returns the status of the open after releasing it.
StatusCode FuzzOpenAndClose(void (*whileOpen)());
