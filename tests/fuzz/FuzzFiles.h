// The fuzz targets' files, held in memory: the readers open them through
// the platform's one read opener and the writers' whole replaces land
// there, so the same readers run with no disk under them. A path that is
// not held is opened on the disk (the data folders a target writes once at
// its start).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Installs the opener and the replacer; once is enough, again does nothing.
void FuzzFiles_Install();
// Holds bytes as the file at path (absolute), in the place of any before.
void FuzzFiles_Put(const std::filesystem::path& path, const uint8_t* data, size_t size);
// The bytes held as the file at path (absolute), made empty when new: a
// target that fills them in place saves a copy of a large file.
std::string& FuzzFiles_Hold(const std::filesystem::path& path);
// The bytes held for path, or null.
const std::string* FuzzFiles_Get(const std::filesystem::path& path);
