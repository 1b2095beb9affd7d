#include "SampleLevelScreens.h"
