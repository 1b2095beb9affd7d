// Writes the sample data set into the folder given on the command line, and
// the game's icon into the file given after it, if any.
#include <cstdio>
#include <exception>

#include "DataBuilder.h"
#include "SampleSet.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER [ICON.png]\n", argv[0]);
    return 2;
  }
  try {
    databuilder::WriteSampleSet(argv[1]);
    if (argc == 3) databuilder::WriteSampleIcon(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
