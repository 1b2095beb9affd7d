// The landscape furniture's module, as far as the Furniture resource type
// needs it: opened when the type is constructed, closed at exit.
#pragma once

#include "kit/core/Module.h"

DECLARE_MODULE(FurnitureModule);
Status Furniture_Open();
void Furniture_Close();
