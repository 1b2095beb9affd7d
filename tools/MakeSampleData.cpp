// Writes the sample data set into the folder given on the command line.
#include <cstdio>
#include <exception>

#include "DataBuilder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    databuilder::WriteSampleSet(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
