// The data builder: writes the game's own file formats, for tests and for the
// sample data set. Each record type the game reads has its writer here.
#pragma once

#include <filesystem>

namespace databuilder {

// Writes the sample data set into folder (created when missing).
void WriteSampleSet(const std::filesystem::path& folder);

}  // namespace databuilder
