#include "game/objects/ObjectClassStandIns.h"

DEFINE_MODULE(RoutePatrollerModule, {Module_NoInit, Noop})
