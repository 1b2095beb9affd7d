#include "SampleWorkers.h"
