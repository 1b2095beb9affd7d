/*
 * Supplies the default projector pair, whose two entries do nothing.
 */
#include "kit/model/ModelDraw.h"

namespace {
void ProjectNothing(void*, void*) {}
}  // namespace

constinit const ProjectionOps DefaultProjectionOps{ProjectNothing, ProjectNothing};
