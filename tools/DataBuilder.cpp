/*
 * Creates a folder path, missing parents included.
 */
#include "DataBuilder.h"

namespace databuilder {

// An existing folder is fine; failure throws filesystem_error.
void WriteSampleSet(const std::filesystem::path& folder) { std::filesystem::create_directories(folder); }

}  // namespace databuilder
