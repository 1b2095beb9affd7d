#include "SampleHerdKinds.h"
