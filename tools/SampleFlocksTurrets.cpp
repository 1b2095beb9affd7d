#include "SampleFlocksTurrets.h"
